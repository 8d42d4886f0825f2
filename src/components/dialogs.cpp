/*
 * Builds window-modal dialogs that answer through callbacks. AppDialog lays out a title, a content
 * column and a button row. The helper functions create one on the heap, fill it, connect its
 * buttons to accept() or reject(), open it and return at once; the answer arrives later through
 * the dialog's signals. A dialog deletes itself on close, so the returned pointer is good only
 * until then, and the callbacks read the input widgets while the dialog still exists.
 */
#include "components/dialogs.h"
#include "components/calendar_week.h"
#include "core/first_field.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallyvo {

AppDialog::AppDialog(QWidget* parent, const QString& objectName, const QString& title)
    : QDialog(parent) {
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setMinimumWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(heading);
    content_ = new QVBoxLayout;
    content_->setSpacing(8);
    column->addLayout(content_);
    buttons_ = new QHBoxLayout;
    // The stretch comes before the buttons and so pushes them to the right.
    buttons_->addStretch();
    column->addLayout(buttons_);
}

QPushButton* AppDialog::addButton(const QString& objectName, const QString& text, bool flat) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    if (flat)
        button->setProperty("flat", true);
    else
        button->setDefault(true);
    buttons_->addWidget(button);
    return button;
}

void AppDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // focusWidget() names the child that holds or would take the keyboard within this dialog, so a
    // focus set before opening is kept.
    QWidget* held = focusWidget();
    if (held && held != this) return;  // the dialog put it somewhere itself
    if (QWidget* field = firstInput(this)) {
        field->setFocus(Qt::OtherFocusReason);
        return;
    }
    // With no field to type in, the default button takes the focus, provided it is neither hidden
    // nor disabled.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->isDefault() && button->isVisibleTo(this) && button->isEnabled()) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
}

// Empty callbacks are left unconnected, since calling an empty std::function throws. Each call
// adds its connections again, so call this once per dialog.
void AppDialog::openWith(std::function<void()> onAccepted, std::function<void()> onRejected) {
    if (onAccepted) connect(this, &QDialog::accepted, this, std::move(onAccepted));
    if (onRejected) connect(this, &QDialog::rejected, this, std::move(onRejected));
    open();
}

// A preferred 500 by 500 over a window of 400 by 600 becomes 384 by 500, because each side is
// capped on its own at the window's side less 16. Without a parent the preferred size stands.
void sizeWithinWindow(QDialog* dialog, QSize preferred) {
    if (!dialog) return;
    const QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    // A margin either side, so the window's edge stays in sight.
    const QSize size = over ? preferred.boundedTo(over->size() - QSize(16, 16)) : preferred;
    dialog->setMinimumSize(size);
    dialog->resize(size);
}

// Cancel is flat and confirm is raised, which makes confirm the default button. Escape rejects the
// dialog as Cancel does, so onConfirmed does not run.
AppDialog* askConfirmation(QWidget* parent, const QString& objectName, const QString& title,
                           const QString& message, const QString& cancelText,
                           const QString& confirmText, std::function<void()> onConfirmed) {
    auto* dialog = new AppDialog(parent, objectName, title);
    auto* text = new QLabel(message, dialog);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setWordWrap(true);
    dialog->contentLayout()->addWidget(text);
    QObject::connect(dialog->addButton(QStringLiteral("dialogCancel"), cancelText, true),
                     &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(dialog->addButton(QStringLiteral("dialogConfirm"), confirmText),
                     &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->openWith(std::move(onConfirmed));
    return dialog;
}

AppDialog* showInfoDialog(QWidget* parent, const QString& objectName, const QString& title,
                          const QString& message, const QString& okText,
                          std::function<void()> onClosed) {
    auto* dialog = new AppDialog(parent, objectName, title);
    auto* text = new QLabel(message, dialog);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dialog->contentLayout()->addWidget(text);
    QObject::connect(dialog->addButton(QStringLiteral("dialogOk"), okText), &QPushButton::clicked,
                     dialog, &QDialog::accept);
    // The finished signal follows accept() and reject() alike, so onClosed runs for OK and for
    // Escape.
    if (onClosed) QObject::connect(dialog, &QDialog::finished, dialog, [onClosed] { onClosed(); });
    dialog->open();
    return dialog;
}

AppDialog* pickDateRange(QWidget* parent, const DateTime& from, const DateTime& to,
                         std::function<void(const DateTime& first, const DateTime& last)> onPicked,
                         const DateTime& earliest) {
    auto* dialog = new AppDialog(parent, QStringLiteral("dateRangeDialog"), QStringLiteral("Select Date Range"));
    const auto day = [](const DateTime& d) { return QDate(d.year(), d.month(), d.day()); };
    const QDate today = day(clock::now());
    auto edit = [&](const char* name, const QDate& value) {
        auto* e = new QDateEdit(value, dialog);
        e->setObjectName(QString::fromLatin1(name));
        // The popup must be switched on first: without it calendarWidget() is null, and
        // markWeeklyHoliday() returns without marking anything.
        e->setCalendarPopup(true);
        markWeeklyHoliday(e->calendarWidget());
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        // A value outside the range is pulled to the nearer end, so an end date in the future
        // shows as today.
        e->setDateRange(day(earliest), today);
        dialog->contentLayout()->addWidget(e);
        return e;
    };
    auto* first = edit("rangeStart", day(from));
    auto* last = edit("rangeEnd", day(to));
    QObject::connect(dialog->addButton(QStringLiteral("rangeCancel"), QStringLiteral("Cancel"), true),
                     &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(dialog->addButton(QStringLiteral("rangeOk"), QStringLiteral("OK")), &QPushButton::clicked,
                     dialog, &QDialog::accept);
    dialog->openWith([first, last, onPicked = std::move(onPicked)] {
        QDate a = first->date();
        QDate b = last->date();
        // A start of 10 March and an end of 5 March are handed over as 5 March, then 10 March.
        // Both are midnights, so a caller that wants the whole last day has to reach past the
        // second one.
        if (b < a) std::swap(a, b);
        onPicked(DateTime::local(a.year(), a.month(), a.day()), DateTime::local(b.year(), b.month(), b.day()));
    });
    return dialog;
}

AppDialog* pickDay(QWidget* parent, const QString& objectName, const QString& title, const DateTime& selected,
                   const DateTime& first, const DateTime& last, std::function<void(const DateTime& day)> onPicked) {
    const auto day = [](const DateTime& d) { return QDate(d.year(), d.month(), d.day()); };
    auto* dialog = new AppDialog(parent, objectName, title);
    auto* calendar = new QCalendarWidget(dialog);
    markWeeklyHoliday(calendar);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setDateRange(day(first), day(last));
    // The selection is set after the range, because setting a range can move a selected day that
    // falls outside it.
    calendar->setSelectedDate(day(selected));
    dialog->contentLayout()->addWidget(calendar);
    QObject::connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true),
                     &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(dialog->addButton(QStringLiteral("dialogOk"), QStringLiteral("OK")), &QPushButton::clicked,
                     dialog, &QDialog::accept);
    // Enter (or a double click) on a day takes it, as OK does.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    // onPicked is called without a test, so it must not be empty.
    dialog->openWith([calendar, onPicked = std::move(onPicked)] {
        const QDate d = calendar->selectedDate();
        onPicked(DateTime::local(d.year(), d.month(), d.day()));
    });
    return dialog;
}

}  // namespace tallyvo

#include "moc_dialogs.cpp"
