#pragma once

#include <QDate>
#include <QToolButton>

class QCalendarWidget;

namespace customers {

// The calendar drop-down beside a date box: only its button shows, at the box's right end.
// It holds a date of its own (3 February 2004 at first, then the date last chosen in it),
// never read from the box; choosing a date other than the one it holds emits dateChanged.
class DatePicker : public QToolButton {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);

    QDate date() const { return date_; }
    void setDateRange(const QDate& first, const QDate& last);
    QDate minimumDate() const;
    QDate maximumDate() const;

    // The drop-down calendar, shown under the button while it is open.
    QCalendarWidget* calendar() const { return calendar_; }
    void showCalendar();

signals:
    void dateChanged(const QDate& date);

private:
    void choose(const QDate& date);

    QDate date_;
    QWidget* popup_;
    QCalendarWidget* calendar_;
};

}  // namespace customers
