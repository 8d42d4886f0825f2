/*
 * Picks a destination for an export, writes text to it and builds the date controls for the export
 * period. Both pickers answer through a callback, so the caller's code goes on before the user has
 * chosen. The two writers go through QSaveFile, which collects the bytes in a temporary file and
 * puts it in place of the target at commit. They differ in how they report trouble: one returns
 * the error text, the other throws.
 */
#include "screens/reports/export_widgets.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/dialogs.h"
#include "components/qt_text.h"
#include "utils/formats.h"

namespace tallyvo::export_ui {

void chooseSavePath(QWidget* parent, const ExportHooks& hooks, const QString& title, const QString& suggested,
                    std::function<void(const QString& path)> done) {
    // A hook takes over the whole question, callback included, so no dialog is built after it.
    if (hooks.chooseSavePath) {
        hooks.chooseSavePath(parent, title, suggested, std::move(done));
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* dialog = new QFileDialog(parent, title, QDir(folder).filePath(suggested), QStringLiteral("CSV files (*.csv)"));
    dialog->setObjectName(QStringLiteral("exportSaveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    // finished comes for both Save and Cancel, so `done` runs in either case. value(0) also gives
    // an empty string should the list of files be empty.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString());
    });
    // open() returns at once; the dialog has to live on the heap and frees itself on closing.
    dialog->open();
}

QString writeWhole(const QString& path, const std::string& text) {
    QSaveFile file(path);
    // Without the Text flag the line ends go out exactly as they stand in `text`.
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // A short write counts as a failure too. The error text is taken before cancelWriting so that
    // it still describes the write.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

std::size_t writeStreamed(const QString& path,
                          const std::function<std::size_t(const std::function<void(const std::string&)>& put)>& fill) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
    // Written in large pieces; the file replaces the old one only at commit,
    // so a failure or an empty set leaves whatever was there.
    std::string buffer;
    // Throwing from here leaves the function before commit, and the destructor of QSaveFile then
    // drops the temporary file.
    const auto flush = [&] {
        if (buffer.empty()) return;
        if (file.write(buffer.data(), static_cast<qint64>(buffer.size())) != static_cast<qint64>(buffer.size()))
            throw std::runtime_error(file.errorString().toStdString());
        buffer.clear();
    };
    // Pieces gather until 65,536 bytes are reached: after 65,000 bytes a piece of 1,000 makes
    // 66,000 and goes out in one write.
    const std::size_t rows = fill([&](const std::string& text) {
        buffer += text;
        if (buffer.size() >= (1u << 16)) flush();
    });
    // The row count decides, not the bytes: a heading put without rows is thrown away with the
    // rest.
    if (rows == 0) {
        file.cancelWriting();
        return 0;
    }
    // The last piece is usually below the threshold and would be missing from the file without
    // this call.
    flush();
    if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
    return rows;
}

void pickDay(QWidget* parent, const QString& objectName, const QString& title, const DateTime& current,
             std::function<void(const DateTime& day)> picked) {
    auto* dialog = new AppDialog(parent, objectName, title);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    const DateTime today = clock::now();
    // The range is set before the selection, so a `current` outside it is moved to the nearest
    // allowed day.
    calendar->setDateRange(QDate(2020, 1, 1), QDate(today.year(), today.month(), today.day()));
    calendar->setSelectedDate(QDate(current.year(), current.month(), current.day()));
    dialog->contentLayout()->addWidget(calendar);
    QObject::connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true),
                     &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(dialog->addButton(QStringLiteral("dialogOk"), QStringLiteral("OK")), &QPushButton::clicked,
                     dialog, &QDialog::accept);
    // The calendar is a child of the dialog, so its pointer holds as long as the dialog does.
    dialog->openWith([calendar, picked = std::move(picked)] {
        const QDate d = calendar->selectedDate();
        picked(DateTime::local(d.year(), d.month(), d.day()));
    });
}

QPushButton* dateBox(const QString& objectName, QWidget* parent) {
    auto* box = new QPushButton(parent);
    box->setObjectName(objectName);
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #212121; border: 1px solid #BDBDBD;"
                                      " border-radius: 8px; padding: 8px 10px; text-align: left; font-weight: normal; }"
                                      "QPushButton:hover { border-color: #1976D2; }"));
    return box;
}

QString dateBoxText(const DateTime& d) { return QStringLiteral("📅 ") + q(fmt::dateWithBs(d)); }

QString rangeText(const DateTime& start, const DateTime& end) {
    return QStringLiteral("📅 ") + q(fmt::dateWithBs(start)) + QStringLiteral(" - ") + q(fmt::dateWithBs(end));
}

}  // namespace tallyvo::export_ui
