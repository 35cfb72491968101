#include "mainwin/MainLayout.h"

#include <algorithm>

namespace mainwin {

namespace {

std::optional<QRect> placed(int left, int top, int width, int height) {
    if (width < 0 || height < 0) {
        return std::nullopt;
    }
    return QRect(left, top, width, height);
}

}  // namespace

QSize minimumOuterSize(QSize outer) {
    return QSize(std::max(outer.width(), kMinOuterWidth), std::max(outer.height(), kMinOuterHeight));
}

LayoutResult layout(const LayoutInput& in) {
    LayoutResult out;

    // 1. The minimum outer size; the border around the client area stays as it is.
    out.outerSize = minimumOuterSize(QSize(in.outerWidth, in.outerHeight));
    out.outerResized = out.outerSize != QSize(in.outerWidth, in.outerHeight);
    const int clientWidth = in.clientWidth + (out.outerSize.width() - in.outerWidth);
    const int clientHeight = in.clientHeight + (out.outerSize.height() - in.outerHeight);
    out.clientWidth = clientWidth;
    out.clientHeight = clientHeight;

    // 2. The search bar spans the client width just below the toolbar.
    const int findLeft = 0;
    const int findWidth = clientWidth - findLeft;
    out.fraFind = placed(findLeft, in.toolbarHeight - 80, findWidth, in.fraFindHeight);

    // 3, 4. The tree under the search bar, down to the frames at the bottom.
    const int treeTop = in.toolbarHeight + 540;
    const int treeHeight = clientHeight - treeTop - 860;
    out.tvwManage = placed(0, treeTop, in.treeWidth, treeHeight);

    // 5. The splitter bar at the tree's right edge, a little longer than the tree.
    const int barLeft = in.treeWidth;
    out.picMove = placed(barLeft, treeTop, kSplitterWidth, clientHeight - treeTop - 300);

    // 6, 7. The search value box and the search button, right-aligned in the search bar.
    out.txtFind = placed(in.findBox.left, kRowTop, findWidth - in.findBox.subtract, kRowHeight);
    out.cmdFind = placed(findWidth - 860, kRowTop, kCmdFindWidth, kRowHeight);

    // 8. The grid fills the rest of the width beside the bar.
    const int gridLeft = barLeft + 60;
    const int gridWidth = clientWidth - barLeft - 80;
    out.dgdmain = placed(gridLeft, treeTop, gridWidth, treeHeight);

    // 9, 10. The two frames under the tree and the grid.
    const int framesTop = treeTop + treeHeight - 60;
    out.fraTvw = placed(0, framesTop, in.treeWidth, in.fraTvwHeight);
    const int editWidth = gridWidth + 20;
    out.fraEdit = placed(gridLeft, framesTop, editWidth, in.fraEditHeight);

    // 11. The list buttons from the right edge of their frame leftwards.
    int buttonLeft = editWidth - 1220;
    for (int i = 3; i >= 0; --i) {
        out.cmdButton[static_cast<std::size_t>(i)] = placed(buttonLeft, kRowTop, kButtonWidth, kRowHeight);
        buttonLeft -= 1180;
    }
    return out;
}

int splitterLimit(int left, int clientWidth) {
    if (left < kMinTreeWidth) {
        left = kMinTreeWidth;
    }
    if (left > clientWidth - kGridReserve) {
        left = clientWidth - kGridReserve;
    }
    return left;
}

}  // namespace mainwin
