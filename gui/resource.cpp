// Form resources: JSON data compiled into the program, checked as it is applied.
#include "gui/resource_p.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QGuiApplication>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

class TLoader {
public:
    TLoader(TForm& form, std::string resource, std::string className, const TMethodTable& methods)
        : FForm(form), FResource(std::move(resource)), FClassName(std::move(className)), FMethods(methods)
    {
    }

    void Load();

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw Exception("form resource " + FResource + ": " + what);
    }

    static std::string Str(const QString& s) { return s.toStdString(); }

    int Int(const QJsonValue& value, const std::string& where) const;
    std::string Text(const QJsonValue& value, const std::string& where) const;
    TColor Color(const QJsonValue& value, const std::string& where) const;
    unsigned Flags(const QJsonValue& value, const std::string& where,
                   std::initializer_list<std::pair<const char*, unsigned>> names) const;
    template <class E>
    E Enum(const QJsonValue& value, const std::string& where,
           std::initializer_list<std::pair<const char*, E>> names) const;

    void ApplyFont(const QJsonValue& value);
    void CreateComponents(const QJsonValue& value);
    TMenuItem* CreateMenuItem(const QJsonObject& object);
    const TMethod& Method(const QJsonValue& value, const std::string& where) const;
    TNotifyEvent Notify(const QJsonValue& value, const std::string& where) const;

    TForm& FForm;
    std::string FResource;
    std::string FClassName;
    const TMethodTable& FMethods;
};

int TLoader::Int(const QJsonValue& value, const std::string& where) const
{
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || number != std::floor(number) || std::fabs(number) > 1e9)
        Fail(where + " must be a whole number");
    return static_cast<int>(number);
}

std::string TLoader::Text(const QJsonValue& value, const std::string& where) const
{
    if (!value.isString())
        Fail(where + " must be a string");
    return Str(value.toString());
}

TColor TLoader::Color(const QJsonValue& value, const std::string& where) const
{
    TColor color = clBlack;
    if (value.isDouble()) {
        const int number = Int(value, where);
        if (number < 0 || number > 0xFFFFFF)
            Fail(where + " is not a colour");
        return static_cast<TColor>(number);
    }
    if (!value.isString() || !ColorFromName(Str(value.toString()), color))
        Fail(where + " is not a colour");
    return color;
}

unsigned TLoader::Flags(const QJsonValue& value, const std::string& where,
                        std::initializer_list<std::pair<const char*, unsigned>> names) const
{
    if (!value.isArray())
        Fail(where + " must be a list");
    unsigned flags = 0;
    for (const QJsonValue& item : value.toArray())
        flags |= Enum<unsigned>(item, where, names);
    return flags;
}

template <class E>
E TLoader::Enum(const QJsonValue& value, const std::string& where,
                std::initializer_list<std::pair<const char*, E>> names) const
{
    const std::string name = Text(value, where);
    for (const auto& [known, result] : names)
        if (name == known)
            return result;
    Fail(where + " has no value " + name);
}

void TLoader::ApplyFont(const QJsonValue& value)
{
    if (!value.isObject())
        Fail("Font must be an object");
    const QJsonObject font = value.toObject();
    for (auto it = font.begin(); it != font.end(); ++it) {
        const std::string key = Str(it.key());
        const std::string where = "Font." + key;
        if (key == "Name") {
            FForm.Font.Name = Text(*it, where);
        } else if (key == "Size") {
            FForm.Font.Size = Int(*it, where);
        } else if (key == "Height") {
            // A negative height is the character height in pixels at the screen's resolution.
            const QScreen* screen = QGuiApplication::primaryScreen();
            const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
            FForm.Font.Size = static_cast<int>(std::lround(std::abs(Int(*it, where)) * 72.0 / dpi));
        } else if (key == "Color") {
            FForm.Font.Color = Color(*it, where);
        } else if (key == "Style") {
            FForm.Font.Style = Flags(*it, where,
                                     {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline},
                                      {"fsStrikeOut", fsStrikeOut}});
        } else if (key == "Charset") {
            FForm.Font.Charset = it->isDouble()
                                     ? Int(*it, where)
                                     : Enum<int>(*it, where,
                                                 {{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"RUSSIAN_CHARSET", 204}});
        } else {
            Fail("unknown font property " + key);
        }
    }
}

const TMethod& TLoader::Method(const QJsonValue& value, const std::string& where) const
{
    const std::string name = Text(value, where);
    for (const TMethod& method : FMethods)
        if (method.Name == name)
            return method;
    Fail(where + " names " + name + ", which " + FClassName + " does not publish");
}

TNotifyEvent TLoader::Notify(const QJsonValue& value, const std::string& where) const
{
    const TMethod& method = Method(value, where);
    if (!method.Notify)
        Fail(where + ": " + method.Name + " is not a notify event handler");
    TForm* form = &FForm;
    auto call = method.Notify;
    return [form, call](TObject* sender) { call(form, sender); };
}

TMenuItem* TLoader::CreateMenuItem(const QJsonObject& object)
{
    auto* item = MakeOwned<TMenuItem>(&FForm);
    item->Name = Str(object.value("Name").toString());
    if (item->Name.empty())
        Fail("a menu item has no Name");
    if (FForm.FindComponent(item->Name) != item)
        Fail("the name " + item->Name + " is used twice");
    item->Action()->setObjectName(QString::fromStdString(item->Name));
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string key = Str(it.key());
        const std::string where = item->Name + "." + key;
        if (key == "Name") {
        } else if (key == "Caption") {
            item->SetCaption(Text(*it, where));
        } else if (key == "OnClick") {
            item->OnClick = Notify(*it, where);
        } else if (key == "Items") {
            if (!it->isArray())
                Fail(where + " must be a list");
            for (const QJsonValue& child : it->toArray()) {
                if (!child.isObject())
                    Fail(where + " holds something that is not a menu item");
                item->Add(CreateMenuItem(child.toObject()));
            }
        } else {
            Fail("unknown property " + where);
        }
    }
    return item;
}

void TLoader::CreateComponents(const QJsonValue& value)
{
    if (!value.isArray())
        Fail("Components must be a list");
    for (const QJsonValue& entry : value.toArray()) {
        const QJsonObject object = entry.toObject();
        const std::string cls = Str(object.value("Class").toString());
        if (cls != "TMainMenu")
            Fail("unknown component class '" + cls + "'");
        auto* menu = MakeOwned<TMainMenu>(&FForm);
        menu->Name = Str(object.value("Name").toString());
        if (menu->Name.empty())
            Fail("a component has no Name");
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string key = Str(it.key());
            if (key == "Class" || key == "Name")
                continue;
            if (key != "Items" || !it->isArray())
                Fail("unknown property " + menu->Name + "." + key);
            for (const QJsonValue& child : it->toArray()) {
                if (!child.isObject())
                    Fail(menu->Name + ".Items holds something that is not a menu item");
                menu->Add(CreateMenuItem(child.toObject()));
            }
        }
    }
}

void TLoader::Load()
{
    QFile file(QString::fromStdString(":/forms/" + FResource + ".json"));
    if (!file.open(QIODevice::ReadOnly))
        Fail("not found in the program");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        Fail("malformed at byte " + std::to_string(error.offset) + ": " + Str(error.errorString()));
    if (!document.isObject())
        Fail("is not an object");
    const QJsonObject root = document.object();

    if (Str(root.value("Class").toString()) != FClassName)
        Fail("describes class '" + Str(root.value("Class").toString()) + "', not " + FClassName);
    FForm.Name = Text(root.value("Name"), "Name");
    // Components first, so that the form's properties can refer to them.
    if (root.contains("Components"))
        CreateComponents(root.value("Components"));

    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string key = Str(it.key());
        const QJsonValue& value = *it;
        if (key == "Class" || key == "Name" || key == "Components") {
        } else if (key == "Left") {
            FForm.SetBounds(Int(value, key), FForm.Top());
        } else if (key == "Top") {
            FForm.SetBounds(FForm.Left(), Int(value, key));
        } else if (key == "ClientWidth") {
            FForm.SetClientWidth(Int(value, key));
        } else if (key == "ClientHeight") {
            FForm.SetClientHeight(Int(value, key));
        } else if (key == "BorderWidth") {
            FForm.SetBorderWidth(Int(value, key));
        } else if (key == "Color") {
            FForm.SetColor(Color(value, key));
        } else if (key == "Position") {
            FForm.SetPosition(Enum<TPosition>(
                value, key,
                {{"poDesigned", poDesigned}, {"poDesktopCenter", poDesktopCenter}, {"poScreenCenter", poScreenCenter}}));
        } else if (key == "BorderStyle") {
            FForm.SetBorderStyle(Enum<TFormBorderStyle>(value, key,
                                                        {{"bsNone", bsNone},
                                                         {"bsSingle", bsSingle},
                                                         {"bsSizeable", bsSizeable},
                                                         {"bsDialog", bsDialog},
                                                         {"bsToolWindow", bsToolWindow},
                                                         {"bsSizeToolWin", bsSizeToolWin}}));
        } else if (key == "BorderIcons") {
            FForm.SetBorderIcons(
                Flags(value, key, {{"biSystemMenu", biSystemMenu}, {"biMinimize", biMinimize}, {"biMaximize", biMaximize}}));
        } else if (key == "Font") {
            ApplyFont(value);
        } else if (key == "Menu") {
            const std::string name = Text(value, key);
            auto* menu = dynamic_cast<TMainMenu*>(FForm.FindComponent(name));
            if (!menu)
                Fail("Menu names " + name + ", which is not a main menu of this form");
            FForm.SetMenu(menu);
        } else if (key == "OnShow") {
            FForm.OnShow = Notify(value, key);
        } else if (key == "OnPaint") {
            FForm.OnPaint = Notify(value, key);
        } else if (key == "OnMouseDown") {
            const TMethod& method = Method(value, key);
            if (!method.Mouse)
                Fail(key + ": " + method.Name + " is not a mouse event handler");
            TForm* form = &FForm;
            auto call = method.Mouse;
            FForm.OnMouseDown = [form, call](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
                call(form, sender, button, shift, x, y);
            };
        } else {
            Fail("unknown property " + key);
        }
    }
}

std::string ResourceName(const std::string& className)
{
    std::string name = className;
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

}  // namespace

void LoadFormResource(TForm& form, const std::string& className, const TMethodTable& methods)
{
    TLoader(form, ResourceName(className), className, methods).Load();
}
