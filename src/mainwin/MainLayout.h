#pragma once

#include <QRect>
#include <QSize>
#include <array>
#include <optional>

// The main window's layout as plain arithmetic on sizes in twips, so that it can be checked
// without a window. The window converts its sizes to twips, runs layout() and places its
// controls at the rectangles it returns.
namespace mainwin {

// The smallest outer size of the main window; a smaller window snaps back to it.
constexpr int kMinOuterWidth = 8400;
constexpr int kMinOuterHeight = 6400;

// The window's designed outer size, which it has until its saved place and size apply.
constexpr int kDesignedOuterWidth = 9615;
constexpr int kDesignedOuterHeight = 7200;

// The splitter keeps the tree at least this wide, and the grid side at least kGridReserve.
constexpr int kMinTreeWidth = 2000;
constexpr int kGridReserve = 6400;

// Designed placement of the controls inside the frames (twips). The frames are 600 high;
// the rows of boxes and buttons in them share one top and height.
constexpr int kFrameHeight = 600;
constexpr int kRowTop = 135;
constexpr int kRowHeight = 330;
constexpr int kCmdFindWidth = 735;
constexpr int kButtonWidth = 1100;
constexpr int kSplitterWidth = 60;
constexpr int kDesignedTreeWidth = 2640;

// Left edge of txtFind, and what is taken off the width of fraFind to give its width. The
// two search modes use 5820, 6760 (by any column) and 4080, 5020 (by contract end date);
// either way txtFind ends 940 left of the frame's right edge.
struct FindBoxPlacement {
    int left = 5820;
    int subtract = 6760;
    friend bool operator==(const FindBoxPlacement&, const FindBoxPlacement&) = default;
};
constexpr FindBoxPlacement kFindByColumn{5820, 6760};
constexpr FindBoxPlacement kFindByContract{4080, 5020};

struct LayoutInput {
    int outerWidth = 0;  // the window with its border and caption
    int outerHeight = 0;
    int clientWidth = 0;  // below the menu bar: toolbar, frames, tree, grid, status bar
    int clientHeight = 0;
    int toolbarHeight = 0;
    int treeWidth = kDesignedTreeWidth;
    FindBoxPlacement findBox;
    int fraFindHeight = kFrameHeight;
    int fraTvwHeight = kFrameHeight;
    int fraEditHeight = kFrameHeight;
};

// Rectangles in twips: the frames, tree, bar and grid in the client area; txtFind and
// cmdFind inside fraFind; the buttons inside fraEdit. A rectangle whose width or height
// would come out negative (a window too small to hold it) is left out, and the control
// keeps its place.
struct LayoutResult {
    QSize outerSize;            // after the minimum size rule
    bool outerResized = false;  // outerSize differs from the input's outer size
    int clientWidth = 0;        // the client size the rectangles were computed for
    int clientHeight = 0;
    std::optional<QRect> fraFind;
    std::optional<QRect> tvwManage;
    std::optional<QRect> picMove;
    std::optional<QRect> txtFind;
    std::optional<QRect> cmdFind;
    std::optional<QRect> dgdmain;
    std::optional<QRect> fraTvw;
    std::optional<QRect> fraEdit;
    std::array<std::optional<QRect>, 4> cmdButton;
};

// The outer size raised to the minimum, each side on its own.
QSize minimumOuterSize(QSize outer);

// Runs the layout. When the outer size is below the minimum, the window grows to the
// minimum and the client area grows with it by the same amounts; the rectangles are those
// of the grown window.
LayoutResult layout(const LayoutInput& input);

// Where the splitter bar settles when released at `left`: not left of kMinTreeWidth, then
// not right of clientWidth - kGridReserve; when the two limits cross, the second wins.
int splitterLimit(int left, int clientWidth);

}  // namespace mainwin
