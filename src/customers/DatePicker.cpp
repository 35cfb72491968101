/*
 * Opens a calendar popup from a tool button and routes both of the calendar's selection signals
 * into one slot, which closes the popup and announces a changed date.
 */
#include "customers/DatePicker.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

namespace customers {

DatePicker::DatePicker(QWidget* parent) : QToolButton(parent), date_(2004, 2, 3) {
    setArrowType(Qt::DownArrow);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);

    popup_ = new QWidget(this, Qt::Popup);
    popup_->setObjectName(QStringLiteral("calendarPopup"));
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(0, 0, 0, 0);
    calendar_ = new QCalendarWidget(popup_);
    calendar_->setGridVisible(true);
    layout->addWidget(calendar_);

    connect(this, &QToolButton::clicked, this, &DatePicker::showCalendar);
    // A double-click can raise both signals; the second finds the date already stored and emits
    // nothing.
    connect(calendar_, &QCalendarWidget::clicked, this, &DatePicker::choose);
    connect(calendar_, &QCalendarWidget::activated, this, &DatePicker::choose);
}

void DatePicker::setDateRange(const QDate& first, const QDate& last) {
    calendar_->setDateRange(first, last);
}

QDate DatePicker::minimumDate() const {
    return calendar_->minimumDate();
}

QDate DatePicker::maximumDate() const {
    return calendar_->maximumDate();
}

void DatePicker::showCalendar() {
    calendar_->setSelectedDate(date_);
    popup_->adjustSize();
    // Needs the adjusted width: a 20-pixel button under a 250-pixel popup gives x = -230, so their
    // right edges meet.
    popup_->move(mapToGlobal(QPoint(width() - popup_->width(), height())));
    popup_->show();
    calendar_->setFocus();
}

void DatePicker::choose(const QDate& date) {
    popup_->hide();
    if (!date.isValid() || date == date_) {
        return;
    }
    // Stored before emitting, so a slot calling date() reads the new value.
    date_ = date;
    emit dateChanged(date_);
}

}  // namespace customers
