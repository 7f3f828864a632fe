// Form resources: JSON data compiled into the program, checked as it is applied.
#include "gui/resource_p.h"

#include "gui/forms.h"
#include "gui/menus.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

namespace {

// Turns a form's JSON resource into a live form, and throws at the first thing it cannot accept.
// ApplyFormResource builds a short-lived loader, whose Load opens and parses the resource, checks
// the class, names the form, creates the menus and then applies the form's properties from a fixed
// table. A table entry joins a reader of TValue, which calls back into the loader's value readers,
// to a setter of TForm. The menus must exist before the table runs, because a property may look
// one up by name in the form. Events are resolved against the class's method table and bound to
// this one form.
class TLoader {
public:
    // The form and the method table are held by reference and must outlive the loader; the two
    // strings are taken over by move.
    TLoader(TForm& form, std::string resource, std::string className, const TMethodTable& methods)
        : FForm(form), FResource(std::move(resource)), FClassName(std::move(className)), FMethods(methods)
    {
    }

    void Load();

    // Value readers; where names the value in the exception they throw.
    int Int(const QJsonValue& value, const std::string& where) const;
    std::string Text(const QJsonValue& value, const std::string& where) const;
    TColor Color(const QJsonValue& value, const std::string& where) const;
    unsigned Flags(const QJsonValue& value, const std::string& where,
                   std::initializer_list<std::pair<const char*, unsigned>> names) const;
    template <class E>
    E Enum(const QJsonValue& value, const std::string& where,
           std::initializer_list<std::pair<const char*, E>> names) const;

    TFont ReadFont(const QJsonValue& value) const;
    // Binds to the form the published method that value names, of the given kind.
    template <class Event>
    Event Handler(const QJsonValue& value, const std::string& where, std::function<Event(TComponent*)> TMethod::*kind,
                  const char* kindName) const;
    TMainMenu* Menu(const QJsonValue& value, const std::string& where) const;

private:
    // Declared noreturn because Enum and Handler end in a call to it with no return statement
    // after it. The prefix it adds tells which resource is at fault, so callers pass only the
    // place and the problem.
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw Exception("form resource " + FResource + ": " + what);
    }

    static std::string Str(const QString& s) { return s.toStdString(); }

    void CreateComponents(const QJsonValue& value);
    template <class Parent>
    void CreateMenuItems(Parent* parent, const QJsonValue& value, const std::string& where);
    TMenuItem* CreateMenuItem(const QJsonObject& object);

    TForm& FForm;
    std::string FResource;
    std::string FClassName;
    // Searched by name for each event, and the first entry with the name decides.
    const TMethodTable& FMethods;
};

int TLoader::Int(const QJsonValue& value, const std::string& where) const
{
    // A value that is not a number becomes NaN here and is refused by the type test below. 12 and
    // 12.0 pass, 12.5 does not, and the limit of 1e9 either way keeps the cast within a 32-bit
    // int.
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

// Accepts either a whole number from 0 to 0xFFFFFF or a name that ColorFromName knows. So 16777215
// passes, while 16777216 and -1 are refused, as is any other JSON type.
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
    // An empty list gives 0, and a name given twice changes nothing since the bits are ORed. With
    // fsBold and fsItalic listed, the result is fsBold | fsItalic.
    unsigned flags = 0;
    for (const QJsonValue& item : value.toArray())
        flags |= Enum<unsigned>(item, where, names);
    return flags;
}

// Names match exactly, letter case included. Callers that pass a braced list must spell out E,
// which cannot be deduced from nested braces.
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

TFont TLoader::ReadFont(const QJsonValue& value) const
{
    if (!value.isObject())
        Fail("Font must be an object");
    // Keys absent from the resource leave the defaults of TFont in place.
    TFont result;
    const QJsonObject font = value.toObject();
    for (auto it = font.begin(); it != font.end(); ++it) {
        const std::string key = Str(it.key());
        const std::string where = "Font." + key;
        if (key == "Name") {
            result.Name = Text(*it, where);
        } else if (key == "Size") {
            result.Size = Int(*it, where);
        } else if (key == "Height") {
            // A negative height is the character height in pixels at the screen's resolution.
            const QScreen* screen = QGuiApplication::primaryScreen();
            const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
            // Pixels become points, 72 to the inch: at 96 dots per inch, -16 gives 16 * 72 / 96 =
            // 12, and -13 gives 9.75, rounded to 10. Size and Height write the same field;
            // QJsonObject walks its keys in sorted order, so where both are given Size comes later
            // and wins.
            result.Size = static_cast<int>(std::lround(std::abs(Int(*it, where)) * 72.0 / dpi));
        } else if (key == "Color") {
            result.Color = Color(*it, where);
        } else if (key == "Style") {
            result.Style = Flags(*it, where,
                                 {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline},
                                  {"fsStrikeOut", fsStrikeOut}});
        } else if (key == "Charset") {
            // Checked but not kept: text is Unicode throughout.
            if (!it->isDouble())
                Enum<int>(*it, where, {{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"RUSSIAN_CHARSET", 204}});
            else
                Int(*it, where);
        } else {
            Fail("unknown font property " + key);
        }
    }
    return result;
}

template <class Event>
Event TLoader::Handler(const QJsonValue& value, const std::string& where, std::function<Event(TComponent*)> TMethod::*kind,
                       const char* kindName) const
{
    const std::string name = Text(value, where);
    for (const TMethod& method : FMethods) {
        if (method.Name != name)
            continue;
        // kind picks which of the entry's std::function members to use, Notify, Mouse or Key. An
        // empty one means the method has another signature, and that is reported apart from a name
        // that is not published at all.
        const auto& bind = method.*kind;
        if (!bind)
            Fail(where + ": " + method.Name + " is not a " + kindName + " event handler");
        // The binder receives the form being loaded, so the handler it returns belongs to this
        // instance and not to the class as a whole.
        return bind(&FForm);
    }
    Fail(where + " names " + name + ", which " + FClassName + " does not publish");
}

TMainMenu* TLoader::Menu(const QJsonValue& value, const std::string& where) const
{
    const std::string name = Text(value, where);
    // The cast gives null both for a name that is not found and for a component of another type,
    // so one test covers the two. Menus are found only once CreateComponents has run.
    auto* menu = dynamic_cast<TMainMenu*>(FForm.FindComponent(name));
    if (!menu)
        Fail(where + " names " + name + ", which is not a main menu of this form");
    return menu;
}

// A template because the parent is a TMainMenu at the top level and a TMenuItem below it. Items
// are added in the order of the JSON array, each with its own subitems already in place.
template <class Parent>
void TLoader::CreateMenuItems(Parent* parent, const QJsonValue& value, const std::string& where)
{
    if (!value.isArray())
        Fail(where + " must be a list");
    for (const QJsonValue& child : value.toArray()) {
        if (!child.isObject())
            Fail(where + " holds something that is not a menu item");
        parent->Add(CreateMenuItem(child.toObject()));
    }
}

TMenuItem* TLoader::CreateMenuItem(const QJsonObject& object)
{
    // Constructed with the form as owner, so that FindComponent can find it below and a throw from
    // here on needs no delete.
    auto* item = new TMenuItem(&FForm);
    // A missing Name, or one that is not a string, reads as empty and is refused by the next test.
    item->Name = Str(object.value("Name").toString());
    if (item->Name.empty())
        Fail("a menu item has no Name");
    // The name has to be set before this lookup, which must come back with the new item itself;
    // getting another component means the name was already taken.
    if (FForm.FindComponent(item->Name) != item)
        Fail("the name " + item->Name + " is used twice");
    item->Action()->setObjectName(QString::fromStdString(item->Name));
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string key = Str(it.key());
        const std::string where = item->Name + "." + key;
        if (key == "Name")
            continue;
        if (key == "Caption") {
            item->SetCaption(Text(*it, where));
        } else if (key == "OnClick") {
            item->OnClick = Handler(*it, where, &TMethod::Notify, "notify");
        } else if (key == "Items") {
            // Recurses through CreateMenuItems, so submenus may nest to any depth. The path passed
            // on, such as File1.Items, names the place in a message.
            CreateMenuItems(item, *it, where);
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
        // An entry that is not an object becomes an empty one, which then fails the class test
        // with an empty class name.
        const QJsonObject object = entry.toObject();
        const std::string cls = Str(object.value("Class").toString());
        if (cls != "TMainMenu")
            Fail("unknown component class '" + cls + "'");
        auto* menu = new TMainMenu(&FForm);
        menu->Name = Str(object.value("Name").toString());
        if (menu->Name.empty())
            Fail("a component has no Name");
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string key = Str(it.key());
            if (key == "Class" || key == "Name")
                continue;
            // Items is the only property a menu takes besides Class and Name; any other key stops
            // the load.
            if (key != "Items")
                Fail("unknown property " + menu->Name + "." + key);
            CreateMenuItems(menu, *it, menu->Name + "." + key);
        }
    }
}

// One of the form's properties as the resource gives it: its value, read by the loader's readers.
struct TValue {
    // A reference is enough, as Load makes a TValue for a single Apply call and does not keep it.
    const TLoader& Loader;
    QJsonValue Json;
    std::string Where;

    int Int() const { return Loader.Int(Json, Where); }
    TColor Color() const { return Loader.Color(Json, Where); }
    // Where is not passed on, because ReadFont builds its own paths, such as Font.Size.
    TFont Font() const { return Loader.ReadFont(Json); }
    TMainMenu* Menu() const { return Loader.Menu(Json, Where); }
    TNotifyEvent Notify() const { return Loader.Handler(Json, Where, &TMethod::Notify, "notify"); }
    TMouseEvent Mouse() const { return Loader.Handler(Json, Where, &TMethod::Mouse, "mouse"); }
    TKeyEvent Key() const { return Loader.Handler(Json, Where, &TMethod::Key, "key"); }
    TPosition Position() const
    {
        return Loader.Enum<TPosition>(
            Json, Where, {{"poDesigned", poDesigned}, {"poDesktopCenter", poDesktopCenter}, {"poScreenCenter", poScreenCenter}});
    }
    TFormBorderStyle BorderStyle() const
    {
        return Loader.Enum<TFormBorderStyle>(Json, Where,
                                             {{"bsNone", bsNone},
                                              {"bsSingle", bsSingle},
                                              {"bsSizeable", bsSizeable},
                                              {"bsDialog", bsDialog},
                                              {"bsToolWindow", bsToolWindow},
                                              {"bsSizeToolWin", bsSizeToolWin}});
    }
    TBorderIcons BorderIcons() const
    {
        return Loader.Flags(Json, Where, {{"biSystemMenu", biSystemMenu}, {"biMinimize", biMinimize}, {"biMaximize", biMaximize}});
    }
};

// A property of the form: its key in the resource, the reader of its value and what applies it.
struct TFormProperty {
    const char* Key;
    std::function<void(const TValue& value, TForm& form)> Apply;
};

// T is whatever the reader returns, and the applier is either a member function of TForm or a
// lambda taking the form first; std::invoke calls both alike. For ClientWidth with 640, Int reads
// 640 and form.SetClientWidth(640) follows.
template <class T, class Applier>
TFormProperty Property(const char* key, T (TValue::*read)() const, Applier apply)
{
    return {key, [read, apply](const TValue& value, TForm& form) { std::invoke(apply, form, (value.*read)()); }};
}

// The form's properties, applied in this order whatever the resource's.
const TFormProperty FormProperties[] = {
    Property("BorderIcons", &TValue::BorderIcons, &TForm::SetBorderIcons),
    Property("BorderStyle", &TValue::BorderStyle, &TForm::SetBorderStyle),
    Property("BorderWidth", &TValue::Int, &TForm::SetBorderWidth),
    Property("ClientHeight", &TValue::Int, &TForm::SetClientHeight),
    Property("ClientWidth", &TValue::Int, &TForm::SetClientWidth),
    Property("Color", &TValue::Color, &TForm::SetColor),
    Property("Font", &TValue::Font, [](TForm& form, TFont font) { form.Font = std::move(font); }),
    // Left and Top move the window only where the program may place windows, and a Position that
    // centres it moves it again as it shows.
    Property("Left", &TValue::Int, [](TForm& form, int left) { form.SetBounds(left, form.Top()); }),
    Property("Menu", &TValue::Menu, &TForm::SetMenu),
    Property("OnKeyDown", &TValue::Key, [](TForm& form, TKeyEvent handler) { form.OnKeyDown = std::move(handler); }),
    Property("OnMouseDown", &TValue::Mouse,
             [](TForm& form, TMouseEvent handler) { form.OnMouseDown = std::move(handler); }),
    Property("OnPaint", &TValue::Notify, [](TForm& form, TNotifyEvent handler) { form.OnPaint = std::move(handler); }),
    Property("OnShow", &TValue::Notify, [](TForm& form, TNotifyEvent handler) { form.OnShow = std::move(handler); }),
    Property("Position", &TValue::Position, &TForm::SetPosition),
    Property("Top", &TValue::Int, [](TForm& form, int top) { form.SetBounds(form.Left(), top); }),
};

// The steps depend on their order. Nothing is rolled back on a throw: the form keeps the name,
// menus and properties it was given up to that point.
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

    // The comparison heeds letter case, which the upper-case resource name has lost, so two
    // classes that differ only in case cannot take each other's resource.
    if (Str(root.value("Class").toString()) != FClassName)
        Fail("describes class '" + Str(root.value("Class").toString()) + "', not " + FClassName);
    // Required: a missing key gives an undefined value, which Text refuses as not a string.
    FForm.Name = Text(root.value("Name"), "Name");
    // Components first, so that the form's properties can refer to them.
    if (root.contains("Components"))
        CreateComponents(root.value("Components"));
    // Unknown keys are looked for before any property is applied, since the loop after this one
    // goes by the table and would pass over a misspelt key in silence.
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string key = Str(it.key());
        if (key != "Class" && key != "Name" && key != "Components" &&
            std::none_of(std::begin(FormProperties), std::end(FormProperties),
                         [&](const TFormProperty& property) { return key == property.Key; }))
            Fail("unknown property " + key);
    }
    // A property the resource leaves out is not applied, so the form keeps the value it had.
    for (const TFormProperty& property : FormProperties)
        if (root.contains(QLatin1String(property.Key)))
            property.Apply(TValue{*this, root.value(QLatin1String(property.Key)), property.Key}, FForm);
}

std::string ResourceName(const std::string& className)
{
    std::string name = className;
    // Only a to z are changed, whatever the locale; digits, underscores and bytes outside ASCII
    // stay as they are. TMainForm becomes TMAINFORM.
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

}  // namespace

void ApplyFormResource(TForm& form, const std::string& className, const TMethodTable& methods)
{
    // The class name is passed in both spellings: upper case to find the resource, unchanged to
    // compare with its Class and to show in messages.
    TLoader(form, ResourceName(className), className, methods).Load();
}
