#include "app/WorkDialog.h"

#include <QCloseEvent>

namespace app {

void WorkDialog::reject() {
    if (working()) {
        requestStop();
    } else {
        close();
    }
}

void WorkDialog::closeEvent(QCloseEvent* event) {
    if (working()) {
        // Closing while working is a stop request; the window goes once the work has stopped, at
        // once when the stop ends it before the answer is done with.
        bool stopped = false;
        if (!asking_) {
            closeWhenStopped_ = true;
            stopped = requestStop();
        }
        if (working() || !stopped) {
            event->ignore();
            return;
        }
    }
    FeatureDialog::closeEvent(event);
}

void WorkDialog::stopWork() {
    if (worker_) {
        hold_.stop();
        worker_->wait();
    }
}

bool WorkDialog::endWork() {
    if (!worker_) {
        return false;
    }
    if (asking_) {
        finishedWhileAsking_ = true;
        return false;
    }
    worker_->wait();
    worker_.reset();
    return true;
}

}  // namespace app
