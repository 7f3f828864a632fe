// The game's main window: deal, drawing, play by mouse and keyboard, and the menu commands.
#pragma once

#include "board/board.h"
#include "gui/application.h"
#include "gui/forms.h"

#include <string>
#include <vector>

inline constexpr int CellPitch = 50;
// A cell's painted square; the last pixel row and column of each pitch stay in the window colour.
inline constexpr int CellSize = CellPitch - 1;
inline const std::string GameTitle = "Игра \"Мирдоны\"";

// What a handler changed, for ShowChange: the cells whose tiles changed, and the announcement
// for assistive technology, in the menu's words.
struct TChange {
    std::vector<TCell> Cells = {};
    std::string News = {};
    bool Draw = true;
    // Report the cursor's cell again even where nothing changed: a key or a press on the board.
    bool TellCursor = false;
    // The end-of-game question opens at once and shows the count itself.
    bool BoxFollows = false;
};

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner);

    TMenuItem* NGame;
    TMenuItem* NNewGame;
    TMenuItem* NEscape;
    TMenuItem* NStyle;
    TMenuItem* NTarmik;
    TMenuItem* NKlassik;
    TMenuItem* NStandart;
    TMenuItem* NAbout;
    TMenuItem* GameMoves;

    void FormShow(TObject* Sender);
    void FormPaint(TObject* Sender);
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormKeyDown(TObject* Sender, TKey Key, TShiftState Shift);
    void NNewGameClick(TObject* Sender);
    void NEscapeClick(TObject* Sender);
    void NTarmikClick(TObject* Sender);
    void NKlassikClick(TObject* Sender);
    void NStandartClick(TObject* Sender);
    void NAboutClick(TObject* Sender);

    void StartNewGame();
    void DrawBoard();

private:
    // A left click's move on the cursor's cell, from the mouse or the keyboard alike; false
    // when no tile moved.
    bool SlideTile();
    // The style chosen from its menu item: the tiles drawn in it, its caption announced.
    void ChooseStyle(int style, const TMenuItem* item);
    // After every change: draws the board, then focuses the cursor's cell, then announces, in the
    // order a screen reader needs (TForm::TellChange).
    void ShowChange(const TChange& change);
};

std::string MovesCaption(int moves);

// The program entry's first steps, which the tests take too: the application initialized and
// given the game's title.
void InitializeApplication();

extern TForm1* Form1;
// The one game of the process and the tile colour style, 1 to 3.
extern TGame Game;
extern int TileStyle;
// The keyboard's cell, which holds the focus for a screen reader.
struct TCursor {
    TCell Cell;
    // Drawn only once the keyboard has been used on the board, until the next mouse press there.
    bool Shown = false;
};
extern TCursor Cursor;
