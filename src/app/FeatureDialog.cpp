#include "app/FeatureDialog.h"

#include <QCloseEvent>
#include <QScreen>

#include "app/MainWindowLink.h"
#include "ui/Prompter.h"
#include "ui/Style.h"
#include "ui/Twips.h"

namespace app {

FeatureDialog::FeatureDialog(AppContext& context, MainWindowLink* mainWindow, const QString& objectName,
                             const QString& caption)
    : QDialog(mainWindow ? mainWindow->ownerWindow() : nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      context_(context),
      mainWindow_(mainWindow) {
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    setFont(ui::windowFont(QStringLiteral("宋体"), 9));
    registerWindow(context_.windows, this);
}

void FeatureDialog::setFixedSizeTwips(int width, int height) {
    setFixedSize(ui::twipsToPixels(QSize(width, height)));
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void FeatureDialog::beginOpen() {
    ui::applyWindowStyle(this);
    if (mainWindow_) {
        mainWindow_->setMainWindowEnabled(false);
    }
}

void FeatureDialog::reject() {
    close();
}

void FeatureDialog::closeEvent(QCloseEvent* event) {
    // A box is answered first, and work under way runs to its end: the dialog must not go
    // away under either.
    if (isBusy() || ui::hasOpenBox(this)) {
        event->ignore();
        return;
    }
    event->accept();
    if (mainWindow_) {
        mainWindow_->setMainWindowEnabled(true);
    }
    context_.windows.remove(this);
}

}  // namespace app
