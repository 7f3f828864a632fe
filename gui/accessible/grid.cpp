// The client area as a table: one cell per grid square, named by the form, pressed at its centre, one focused.
#include "gui/accessible/accessible_p.h"

#include "gui/formwindow_p.h"

#include <QAccessibleWidget>
#include <QApplication>

#include <algorithm>
#include <memory>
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

    // Left for a successor: reads from now on as it did, and has the focus no more, so that a
    // screen reader does not take the two for one object.
    void Retire(const QString& name)
    {
        FRetired = true;
        FRetiredName = name;
    }

private:
    TAccessibleGrid& FGrid;
    int FIndex;
    bool FRetired = false;
    QString FRetiredName;
};

class TAccessibleGrid : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TAccessibleGrid(TClientWidget* client)
        : QAccessibleWidget(client, QAccessible::Table),
          FNames(ReadTexts(&TAccessibleGrid::CellName)),
          FDescriptions(ReadTexts(&TAccessibleGrid::CellDescription)),
          FWatch(std::make_unique<QObject>())
    {
        QObject::connect(client, &TClientWidget::PictureChanged, FWatch.get(), [this](bool) { Refresh(); });
        QObject::connect(client, &TClientWidget::FocusedCellSet, FWatch.get(), [this] { AnnounceFocus(); });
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
    // The cell with the keyboard focus; -1 while the area has it not, or a submenu holds the keys.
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
        // The focused cell holds the focus, not the table round it, so that a screen reader
        // presents the cell.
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
    // A cell's text from the form's handler, if it has one; read from the bus, where an error box
    // has no place, so a handler that throws leaves the text empty.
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

    // A screen reader presents the focused cell with its name and description as it reads
    // them then. The names are told with the picture, before this; the descriptions are read
    // again here, and a changed one told first, so that it is not read from a cache.
    void AnnounceFocus()
    {
        const std::vector<QString> descriptions = ReadTexts(&TAccessibleGrid::CellDescription);
        for (std::size_t i = 0; i < descriptions.size() && i < FDescriptions.size() && i < FCells.size(); ++i)
            if (FCells[i] && descriptions[i] != FDescriptions[i])
                Announce(FCells[i], QAccessible::DescriptionChanged);
        FDescriptions = descriptions;
        if (const int index = FocusedIndex(); index >= 0)
            Announce(Cell(index), QAccessible::Focus);
    }

    // Only the cells whose names changed are told, however much was drawn: a style changes none,
    // a move two. A cell whose tile changes under the focus is told where announcements are
    // missing as a new object, which the focus then comes to: a screen reader reads nothing new
    // of the object it is on, and a name change of a cell it takes as no news.
    void Refresh()
    {
        const std::vector<QString> names = ReadTexts(&TAccessibleGrid::CellName);
        const bool reset = names.size() != FNames.size();
        if (reset) {
            FCells.clear();
            FRetired.clear();
            FOwned.Clear();
        }
        // Those retired at the last change have been left by the focus long since.
        for (TAccessibleCell* cell : FRetired)
            FOwned.Remove(cell);
        FRetired.clear();
        const int focused = FocusedIndex();
        for (std::size_t i = 0; i < names.size() && i < FNames.size() && i < FCells.size(); ++i) {
            if (!FCells[i] || names[i] == FNames[i])
                continue;
            if (static_cast<int>(i) == focused && !CanAnnounce()) {
                // Kept until the focus has moved to its successor, so that the screen reader
                // leaves a live object.
                FCells[i]->Retire(FNames[i]);
                FRetired.push_back(FCells[i]);
                FCells[i] = nullptr;
                continue;
            }
            Announce(FCells[i], QAccessible::NameChanged);
        }
        FNames = names;
        if (reset) {
            QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
            QAccessible::updateAccessibility(&event);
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

    std::vector<QString> FNames;
    std::vector<QString> FDescriptions;
    mutable std::vector<TAccessibleCell*> FCells;
    std::vector<TAccessibleCell*> FRetired;
    mutable TOwnedInterfaces FOwned;
    // Invalid, so never given a path on the bus, nor kept in Qt's cache.
    mutable std::unique_ptr<TAccessibleCell> FNowhere;
    // Last, so that it goes first: no picture change reaches a grid being taken apart.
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
        return t == QAccessible::Name ? FRetiredName : QString();
    if (t == QAccessible::Name)
        return FGrid.CellName(FIndex);
    if (t == QAccessible::Description)
        return FGrid.CellDescription(FIndex);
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
    state.focused = isValid() && !FRetired && FGrid.FocusedIndex() == FIndex;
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
