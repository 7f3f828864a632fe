// The client area as a table: one cell per grid square, named by the form, pressed at its centre, one focused.
#include "gui/accessible/accessible_p.h"

#include "gui/formwindow_p.h"

#include <QAccessibleWidget>
#include <QApplication>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

class TAccessibleGrid;

class TAccessibleCell : public QAccessibleInterface,
                        public QAccessibleTableCellInterface,
                        public QAccessibleActionInterface {
public:
    TAccessibleCell(TAccessibleGrid& grid, int index) : FGrid(grid), FIndex(index) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override { return FIndex >= 0 ? 1 : 0; }
    int rowExtent() const override { return FIndex >= 0 ? 1 : 0; }
    QAccessibleInterface* table() const override;

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Replaced by a new object, so that a screen reader does not take the two for one. From now on
    // it reads as it did at its last focus event, focused state included: a screen reader that
    // handles that event late (in fast play) still reads what was sent.
    void Retire(const QString& name, const QString& description, bool focused)
    {
        FRetired = true;
        FRetiredName = name;
        FRetiredDescription = description;
        FRetiredFocused = focused;
    }
    int Index() const { return FIndex; }
    // The announcement sent with this cell's focus event, as its description.
    void SetNews(const QString& news) { FNews = news; }
    const QString& News() const { return FNews; }

private:
    TAccessibleGrid& FGrid;
    int FIndex;
    bool FRetired = false;
    QString FRetiredName;
    QString FRetiredDescription;
    bool FRetiredFocused = false;
    QString FNews;
};

class TAccessibleGrid : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TAccessibleGrid(TClientWidget* client)
        : QAccessibleWidget(client, QAccessible::Table),
          FNames(ReadTexts(&TAccessibleGrid::CellName)),
          FWatch(std::make_unique<QObject>())
    {
        QObject::connect(client, &TClientWidget::CellsChanged, FWatch.get(),
                         [this](const QList<QPoint>& cells) { Refresh(cells); });
        QObject::connect(client, &TClientWidget::PictureRenewed, FWatch.get(), [this] { Resize(); });
        QObject::connect(client, &TClientWidget::FocusedCellSet, FWatch.get(), [this] { AnnounceFocus(); });
        QObject::connect(client, &TClientWidget::FocusLeft, FWatch.get(), [this] {
            FLeft = true;
            LeaveNews();
        });
    }

    TClientWidget* Client() const { return static_cast<TClientWidget*>(widget()); }
    const TCellGrid& Grid() const { return Client()->Grid(); }
    int Columns() const { return Grid().Pitch > 0 ? Client()->width() / Grid().Pitch : 0; }
    int Rows() const { return Grid().Pitch > 0 ? Client()->height() / Grid().Pitch : 0; }
    int Count() const { return Columns() * Rows(); }

    QString CellName(int index) const
    {
        return CellText(&TClientWidget::HasCellNames, &TClientWidget::CellName, index);
    }
    QString CellDescription(int index) const
    {
        return CellText(&TClientWidget::HasCellDescriptions, &TClientWidget::CellDescription, index);
    }
    // The cell with keyboard focus; -1 while the area lacks it or a submenu has the keyboard grab.
    int FocusedIndex() const
    {
        const int col = Client()->FocusedCol(), row = Client()->FocusedRow();
        if (!Client()->hasFocus() || QApplication::activePopupWidget() || col < 0 || col >= Columns() || row < 0 ||
            row >= Rows())
            return -1;
        return row * Columns() + col;
    }

    QAccessible::State state() const override
    {
        // Only the focused cell reports the focused state, not the table round it, so that a
        // screen reader presents the cell.
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QString::fromStdString(Grid().Name) : QAccessibleWidget::text(t);
    }
    QAccessibleInterface* focusChild() const override
    {
        const int index = FocusedIndex();
        return index >= 0 ? Cell(index) : nullptr;
    }
    int childCount() const override { return Count(); }
    QAccessibleInterface* child(int index) const override { return index >= 0 && index < Count() ? Cell(index) : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (std::size_t i = 0; i < FCells.size(); ++i)
            if (FCells[i] && FCells[i] == child)
                return static_cast<int>(i);
        // A retired cell keeps its index; otherwise a screen reader that reaches it late takes
        // it for a removed object and reads nothing.
        for (const TAccessibleCell* cell : FRetired)
            if (cell == child)
                return cell->Index();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = Client()->mapFromGlobal(QPoint(x, y));
        const int pitch = Grid().Pitch;
        if (pitch <= 0 || local.x() < 0 || local.y() < 0)
            return nullptr;
        const int col = local.x() / pitch;
        const int row = local.y() / pitch;
        return col < Columns() && row < Rows() ? Cell(row * Columns() + col) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Qt's AT-SPI adaptor reads the cell of any row and column a client names without asking
    // whether there is one; outside the grid it gets the one cell that is nowhere.
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        if (row >= 0 && row < Rows() && column >= 0 && column < Columns())
            return Cell(row * Columns() + column);
        if (!FNowhere)
            FNowhere = std::make_unique<TAccessibleCell>(*const_cast<TAccessibleGrid*>(this), -1);
        return FNowhere.get();
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return Columns(); }
    int rowCount() const override { return Rows(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

protected:
    ~TAccessibleGrid() override = default;

private:
    // A cell's text from the form's handler, if any. Read during a D-Bus call, where no error
    // dialog may open, so a handler that throws leaves the text empty.
    QString CellText(bool (TClientWidget::*has)() const, std::string (TClientWidget::*read)(int, int) const,
                     int index) const
    {
        const int columns = Columns();
        if (!(Client()->*has)() || columns == 0)
            return {};
        try {
            return QString::fromStdString((Client()->*read)(index % columns, index / columns));
        } catch (...) {
            return {};
        }
    }

    std::vector<QString> ReadTexts(QString (TAccessibleGrid::*read)(int) const) const
    {
        std::vector<QString> texts;
        for (int i = 0, count = Count(); i < count; ++i)
            texts.push_back((this->*read)(i));
        return texts;
    }

    // A screen reader reads the focused cell's name and description once, on the focus event,
    // and ignores later changes to the object it is on. So an announcement travels as the
    // focused cell's description. After a change, the cell is replaced by a new object and that
    // object gets the focus event. With no change, the cell keeps focus and gets a
    // description-changed event, which Orca speaks for the object it is on.
    void AnnounceFocus()
    {
        const int index = FocusedIndex();
        if (index < 0)
            return;
        const QString news = QString::fromStdString(Client()->TakeNews());
        TAccessibleCell* here = index < static_cast<int>(FCells.size()) ? FCells[index] : nullptr;
        const bool stayed = here && here == FTold && !FLeft && !FChanged;
        FLeft = FChanged = false;
        if (!news.isEmpty() && stayed) {
            FNewsCell = here;
            here->SetNews(news);
            TellDescription(here);
            return;
        }
        if (FNewsCell && (!news.isEmpty() || FNewsCell != here))
            LeaveNews();
        if (!news.isEmpty()) {
            if (index < static_cast<int>(FCells.size()) && FCells[index])
                Replace(index, FNames[index]);
            FNewsCell = Cell(index);
            FNewsCell->SetNews(news);
        }
        FTold = Cell(index);
        Announce(FTold, QAccessible::Focus);
    }

    // As AT-SPI defines the event on the bus; through Qt where there is no bus.
    static void TellDescription(TAccessibleCell* cell)
    {
        if (!SendDescriptionChanged(cell))
            Announce(cell, QAccessible::DescriptionChanged);
    }

    void LeaveNews()
    {
        if (!FNewsCell)
            return;
        if (const int at = IndexOf(FNewsCell); at >= 0)
            Replace(at, FNames[at]);
        FNewsCell = nullptr;
    }

    // Only the cells the form names are read again: a style changes none, a move two. Where Qt
    // has no announcements, a focused cell whose tile changes is replaced by a new object that
    // gets the focus: a screen reader ignores a name change of the object it is on.
    void Refresh(const QList<QPoint>& cells)
    {
        if (static_cast<int>(FNames.size()) != Count())
            return Resize();
        const int focused = FocusedIndex();
        const int columns = Columns();
        std::vector<int> indices;
        for (const QPoint& at : cells)
            if (at.x() >= 0 && at.x() < columns && at.y() >= 0 && at.y() < Rows())
                indices.push_back(at.y() * columns + at.x());
        FChanged = FChanged || !indices.empty();
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        for (const int i : indices) {
            const QString name = CellName(i);
            const QString was = std::exchange(FNames[i], name);
            if (name == was || i >= static_cast<int>(FCells.size()) || !FCells[i])
                continue;
            if (i == focused && !CanAnnounce()) {
                Replace(i, was);
                continue;
            }
            if (FCells[i] == FNewsCell) {
                // Focus has left it: it stays in place, without the announcement.
                FNewsCell->SetNews({});
                FNewsCell = nullptr;
                TellDescription(FCells[i]);
            }
            Announce(FCells[i], QAccessible::NameChanged);
        }
        // The announcement described the previous state.
        LeaveNews();
    }

    // A picture of another size may hold another number of cells: they are all made anew.
    void Resize()
    {
        if (static_cast<int>(FNames.size()) == Count())
            return;
        FNames = ReadTexts(&TAccessibleGrid::CellName);
        FCells.clear();
        FRetired.clear();
        FNewsCell = nullptr;
        FTold = nullptr;
        FOwned.Clear();
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }

    int IndexOf(const TAccessibleCell* cell) const
    {
        const auto found = std::find(FCells.begin(), FCells.end(), cell);
        return found == FCells.end() ? -1 : static_cast<int>(found - FCells.begin());
    }

    // Retires the cell at index with its name and description; a new one is made when next asked
    // for. A screen reader lagging behind the keyboard may reach a retired cell seconds late in
    // fast play, so the last KeptRetired are kept.
    void Replace(int index, const QString& name)
    {
        TAccessibleCell* cell = FCells[index];
        const QString description = cell->News().isEmpty() ? CellDescription(index) : cell->News();
        cell->Retire(name, description, FTold == cell);
        FCells[index] = nullptr;
        if (cell == FTold)
            FTold = nullptr;
        if (cell == FNewsCell)
            FNewsCell = nullptr;
        FRetired.push_back(cell);
        if (FRetired.size() > KeptRetired) {
            FOwned.Remove(FRetired.front());
            FRetired.erase(FRetired.begin());
        }
    }

    TAccessibleCell* Cell(int index) const
    {
        if (static_cast<int>(FCells.size()) <= index)
            FCells.resize(index + 1, nullptr);
        if (!FCells[index]) {
            FCells[index] = new TAccessibleCell(*const_cast<TAccessibleGrid*>(this), index);
            FOwned.Add(FCells[index]);
        }
        return FCells[index];
    }

    static constexpr std::size_t KeptRetired = 64;
    std::vector<QString> FNames;
    mutable std::vector<TAccessibleCell*> FCells;
    std::vector<TAccessibleCell*> FRetired;
    TAccessibleCell* FNewsCell = nullptr;
    // The cell that got the last focus event, and whether the area has lost focus or a cell
    // changed since.
    TAccessibleCell* FTold = nullptr;
    bool FLeft = false;
    bool FChanged = false;
    mutable TOwnedInterfaces FOwned;
    // Invalid, so never given a path on the bus, nor kept in Qt's cache.
    mutable std::unique_ptr<TAccessibleCell> FNowhere;
    // Declared last, so destroyed first: no picture change reaches a grid being destroyed.
    std::unique_ptr<QObject> FWatch;
};

bool TAccessibleCell::isValid() const
{
    return FGrid.isValid() && FIndex >= 0 && FIndex < FGrid.Count();
}

QWindow* TAccessibleCell::window() const
{
    return FGrid.window();
}

QAccessibleInterface* TAccessibleCell::parent() const
{
    return &FGrid;
}

QAccessibleInterface* TAccessibleCell::table() const
{
    return &FGrid;
}

int TAccessibleCell::columnIndex() const
{
    const int columns = FGrid.Columns();
    return FIndex < 0 ? -1 : columns ? FIndex % columns : 0;
}

int TAccessibleCell::rowIndex() const
{
    const int columns = FGrid.Columns();
    return FIndex < 0 ? -1 : columns ? FIndex / columns : 0;
}

QString TAccessibleCell::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    if (FRetired)
        return t == QAccessible::Name ? FRetiredName : t == QAccessible::Description ? FRetiredDescription : QString();
    if (t == QAccessible::Name)
        return FGrid.CellName(FIndex);
    if (t == QAccessible::Description)
        return FNews.isEmpty() ? FGrid.CellDescription(FIndex) : FNews;
    return {};
}

QRect TAccessibleCell::rect() const
{
    if (!isValid())
        return {};
    const TCellGrid& grid = FGrid.Grid();
    const QPoint origin(columnIndex() * grid.Pitch, rowIndex() * grid.Pitch);
    return {FGrid.Client()->mapToGlobal(origin), QSize(grid.Size, grid.Size)};
}

QAccessible::State TAccessibleCell::state() const
{
    QAccessible::State state;
    state.invisible = !isValid() || !FGrid.Client()->isVisible();
    state.focusable = true;
    state.focused = isValid() && (FRetired ? FRetiredFocused : FGrid.FocusedIndex() == FIndex);
    return state;
}

void TAccessibleCell::doAction(const QString& name)
{
    if (name != pressAction() || !isValid())
        return;
    const int pitch = FGrid.Grid().Pitch;
    const QPoint centre(columnIndex() * pitch + pitch / 2, rowIndex() * pitch + pitch / 2);
    PressLater(FGrid.Client(), [centre](TClientWidget* client) { client->Press(centre); });
}

}  // namespace

QAccessibleInterface* NewAccessibleGrid(TClientWidget* client)
{
    return new TAccessibleGrid(client);
}
