#pragma once

#include <QString>
#include <functional>

namespace db {

// Runs work on a thread of its own, named name, while the calling thread's event loop runs
// without user input, so that the windows repaint however long the work takes; returns when
// the work is done. Work that touches the database opens a connection of its own there.
void runApart(const QString& name, const std::function<void()>& work);

}  // namespace db
