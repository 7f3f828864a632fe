// The game's main window: deal, drawing, play by mouse and keyboard, and the menu commands.
#include "ui/Unit1.h"

#include "gui/dialogs.h"
#include "gui/sysutils.h"

TForm1* Form1 = nullptr;
TGame Game;
int TileStyle = 0;
TCursor Cursor;

namespace {

const std::string CreditsText =
    "Основано на классической головоломке «Пятнадцать» Нойса Чепмена (1874).\n"
    "Автор игры: команда «Мирдоны», 2007. Сайт игры: https://mirdony.example/";

// Tile fills of styles 1 to 3: amber, black, blue.
constexpr TColor TileColors[] = {0x66CCFF, clBlack, 0xFF6600};

const TMethodTable PublishedMethods = {
    {"FormShow", &TForm1::FormShow},
    {"FormPaint", &TForm1::FormPaint},
    {"FormMouseDown", &TForm1::FormMouseDown},
    {"FormKeyDown", &TForm1::FormKeyDown},
    {"NNewGameClick", &TForm1::NNewGameClick},
    {"NEscapeClick", &TForm1::NEscapeClick},
    {"NTarmikClick", &TForm1::NTarmikClick},
    {"NKlassikClick", &TForm1::NKlassikClick},
    {"NStandartClick", &TForm1::NStandartClick},
    {"NAboutClick", &TForm1::NAboutClick},
};

std::string CellName(TCell cell)
{
    const int value = CellAt(Game, cell);
    return value == HoleValue ? std::string("пусто") : IntToStr(value);
}

// Announced, never drawn, when Space or Return moves nothing.
const std::string Immovable = "Не двигается";
const std::string NothingToMove = "Нечего двигать";

}  // namespace

std::string MovesCaption(int moves)
{
    return "Ходов: " + IntToStr(moves);
}

void InitializeApplication()
{
    Application->Initialize();
    Application->Title = GameTitle;
}

TForm1::TForm1(TComponent* Owner)
    : TForm(Owner, "TForm1", PublishedMethods),
      NGame(Component<TMenuItem>("NGame")),
      NNewGame(Component<TMenuItem>("NNewGame")),
      NEscape(Component<TMenuItem>("NEscape")),
      NStyle(Component<TMenuItem>("NStyle")),
      NTarmik(Component<TMenuItem>("NTarmik")),
      NKlassik(Component<TMenuItem>("NKlassik")),
      NStandart(Component<TMenuItem>("NStandart")),
      NAbout(Component<TMenuItem>("NAbout")),
      GameMoves(Component<TMenuItem>("GameMoves"))
{
    Font.Size = 16;
    Font.Color = clWhite;
    Font.Name = "Arial";
    Font.Style |= fsBold;
    SetCaption(GameTitle);
    SetLanguage("ru_RU");
    TileStyle = 1;
    // Room on the menu bar for any count a game is likely to reach, so that the board
    // does not move while it is played.
    GameMoves->SetReservedCaption(MovesCaption(9999));
    // For screen readers the board is a table of cells named by their tiles.
    AccessibleGrid = {"Поле", CellPitch, CellSize};
    OnCellName = [](TObject*, int col, int row) { return CellName({col, row}); };
}

void TForm1::FormShow(TObject*)
{
    StartNewGame();
}

void TForm1::StartNewGame()
{
    SetClientWidth(BoardSide * CellPitch);
    SetClientHeight(BoardSide * CellPitch);
    const TGame before = Game;
    ResetBoard(Game);
    ShuffleBoard(Game);
    Cursor.Cell = HoleOf(Game);
    Game.MoveCount = 0;
    GameMoves->SetCaption(MovesCaption(0));
    std::vector<TCell> changed;
    for (int row = 0; row < BoardSide; ++row)
        for (int col = 0; col < BoardSide; ++col)
            if (CellAt(before, {col, row}) != CellAt(Game, {col, row}))
                changed.push_back({col, row});
    // An announcement may interrupt the focus event that names the cell, so it names the cell too.
    const std::string news = NNewGame->Caption() + ", " + MovesCaption(0);
    ShowChange({changed, Announces() ? news + ", " + CellName(Cursor.Cell) : news});
}

void TForm1::ShowChange(const TChange& change)
{
    if (change.Draw)
        DrawBoard();
    TGridChange told{{}, Cursor.Cell.Col, Cursor.Cell.Row, change.News, change.TellCursor, change.BoxFollows};
    for (const TCell& cell : change.Cells)
        told.Cells.emplace_back(cell.Col, cell.Row);
    TellChange(told);
}

void TForm1::DrawBoard()
{
    for (int row = 0; row < BoardSide; ++row) {
        for (int col = 0; col < BoardSide; ++col) {
            const int x = col * CellPitch;
            const int y = row * CellPitch;
            const int value = CellAt(Game, {col, row});
            Canvas->Brush.Color = value == HoleValue ? clBtnHighlight : TileColors[TileStyle - 1];
            Canvas->Rectangle(x, y, x + CellSize, y + CellSize);
            if (Cursor.Shown && Cursor.Cell == TCell{col, row}) {
                // A black, white and black ring inside the cell, seen on every fill.
                const TColor fill = Canvas->Brush.Color;
                Canvas->Brush.Color = clWhite;
                Canvas->Rectangle(x + 3, y + 3, x + CellSize - 3, y + CellSize - 3);
                Canvas->Brush.Color = fill;
                Canvas->Rectangle(x + 5, y + 5, x + CellSize - 5, y + CellSize - 5);
            }
            if (value != HoleValue)
                Canvas->TextOut(x + 15, y + 10, IntToStr(value));
        }
    }
}

void TForm1::FormPaint(TObject*)
{
    DrawBoard();
}

void TForm1::FormMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y)
{
    // The mouse takes over: the cursor goes out of sight, and onto the cell a left press is on.
    const bool wasShown = Cursor.Shown;
    Cursor.Shown = false;
    if (Button == mbLeft) {
        Cursor.Cell = {X / CellPitch, Y / CellPitch};
        if (SlideTile())
            return;
    }
    if (wasShown || Button == mbLeft)
        ShowChange({.Draw = wasShown, .TellCursor = Button == mbLeft});
}

void TForm1::FormKeyDown(TObject*, TKey Key, TShiftState Shift)
{
    if (Shift & (ssAlt | ssCtrl))
        return;
    int dCol = 0, dRow = 0;
    switch (Key) {
    case vkLeft: dCol = -1; break;
    case vkRight: dCol = 1; break;
    case vkUp: dRow = -1; break;
    case vkDown: dRow = 1; break;
    case vkSpace:
    case vkReturn: {
        const bool wasShown = Cursor.Shown;
        Cursor.Shown = true;
        if (!SlideTile())
            ShowChange({.News = CellAt(Game, Cursor.Cell) == HoleValue ? NothingToMove : Immovable, .Draw = !wasShown});
        return;
    }
    default: return;
    }
    Cursor.Shown = true;
    Cursor.Cell = CellBeside(Cursor.Cell, dCol, dRow);
    ShowChange({.TellCursor = true});
}

bool TForm1::SlideTile()
{
    const TCell hole = HoleOf(Game);
    const TCell from = Cursor.Cell;
    if (!MoveTile(Game, from.Col, from.Row))
        return false;
    GameMoves->SetCaption(MovesCaption(Game.MoveCount));
    // The cursor follows its tile into the hole. The announcement names the tile as well as the
    // count: it interrupts the cell's own reading, and the first click after a deal may not move
    // the focus at all.
    Cursor.Cell = hole;
    const std::string count = MovesCaption(Game.MoveCount);
    if (!IsBoardSolved(Game)) {
        ShowChange({{hole, from}, Announces() ? CellName(hole) + ", " + count : count});
        return true;
    }
    // The question shows the count itself and takes the keyboard focus at once.
    ShowChange({.Cells = {hole, from}, .BoxFollows = true});
    const std::string question =
        "\tЦель достигнута !!!\nВы сделали " + IntToStr(Game.MoveCount) + " ходов. Сыграем ещё раз ?";
    if (MessageDlg(question, mtConfirmation, mbYes | mbNo, 0) == mrNo) {
        Close();
        return true;
    }
    StartNewGame();
    return true;
}

void TForm1::NNewGameClick(TObject*)
{
    StartNewGame();
}

void TForm1::NEscapeClick(TObject*)
{
    Application->Terminate();
}

void TForm1::ChooseStyle(int style, const TMenuItem* item)
{
    TileStyle = style;
    Invalidate();
    ShowChange({.News = item->Caption(), .Draw = false, .TellCursor = true});
}

void TForm1::NTarmikClick(TObject*)
{
    ChooseStyle(1, NTarmik);
}

void TForm1::NKlassikClick(TObject*)
{
    ChooseStyle(2, NKlassik);
}

void TForm1::NStandartClick(TObject*)
{
    ChooseStyle(3, NStandart);
}

void TForm1::NAboutClick(TObject*)
{
    ShowMessage(CreditsText);
}
