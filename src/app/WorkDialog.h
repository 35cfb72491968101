#pragma once

#include <QThread>
#include <memory>

#include "app/FeatureDialog.h"
#include "app/WorkerHold.h"

namespace app {

// A dialog whose work runs on a thread of its own while the dialog shows how far it is. While
// it works, its cancel button, Esc and the title bar's close button ask whether to stop
// (requestStop), and the work waits for the answer; a close that asked closes the window once
// the work has stopped.
class WorkDialog : public FeatureDialog {
    Q_OBJECT
public:
    using FeatureDialog::FeatureDialog;

public slots:
    void reject() override;  // Esc: a stop request while working, else closing

protected:
    void closeEvent(QCloseEvent* event) override;
    bool working() const { return worker_ != nullptr; }
    // Asks whether to stop, the work held meanwhile; whether the user chose to stop.
    virtual bool requestStop() = 0;
    // Stops the work and waits for its end: for the dialog's destructor, before the members the
    // work writes go.
    void stopWork();
    // Told of the work's end by its thread: true, with the thread gone, when the dialog is to
    // show the end now; false while the stop question is open (finishedWhileAsking_ says it
    // for after the answer) and when it has been told already.
    bool endWork();

    std::unique_ptr<QThread> worker_;
    WorkerHold hold_;
    bool asking_ = false;  // the stop question is open
    bool finishedWhileAsking_ = false;
    bool closeWhenStopped_ = false;  // a close asked: the window goes once the work has stopped
};

}  // namespace app
