#pragma once
// What the data export page and the custom report builder share: where a
// file goes (a save dialog, replaced in tests), writing it whole or not at
// all, the day picker and the date boxes of the period.

#include <QString>

#include <cstddef>
#include <functional>
#include <string>

#include "models/date_time.h"

class QPushButton;
class QWidget;

namespace tallyvo::export_ui {

struct ExportHooks {
    // The path the file is saved to, "" when cancelled; default: a save
    // dialog titled `title`, offering `suggested` in the documents folder.
    std::function<void(QWidget* parent, const QString& title, const QString& suggested,
                       std::function<void(const QString& path)> done)>
        chooseSavePath{};
};

// Asks where to save (through the hook when set); `done` runs on the UI
// thread with the path, or "" when the user cancelled.
void chooseSavePath(QWidget* parent, const ExportHooks& hooks, const QString& title, const QString& suggested,
                    std::function<void(const QString& path)> done);

// Writes the text as UTF-8 (no byte-order mark) in place of the file, whole
// or not at all; the error text, or "" when written.
QString writeWhole(const QString& path, const std::string& text);

// Streams text into a file that takes the place of `path` only once `fill`
// has ended well having written rows: `fill` hands its text to `put` and
// answers how many rows it wrote. None leaves the old file as it was, as
// does a failure, which raises (the file's error, or `fill`'s own). Safe on
// a worker thread; the rows written.
std::size_t writeStreamed(const QString& path,
                          const std::function<std::size_t(const std::function<void(const std::string&)>& put)>& fill);

// A calendar of the days from 1 January 2020 to today, opened on `current`;
// OK hands that day at 00:00 to `picked`, Cancel changes nothing.
void pickDay(QWidget* parent, const QString& objectName, const QString& title, const DateTime& current,
             std::function<void(const DateTime& day)> picked);

// A date box of the period: "📅 05/11/2024 (2081 Kartik 20)".
QPushButton* dateBox(const QString& objectName, QWidget* parent);
QString dateBoxText(const DateTime& d);
// "📅 <start> (<BS>) - <end> (<BS>)", the dates as in the date boxes.
QString rangeText(const DateTime& start, const DateTime& end);

}  // namespace tallyvo::export_ui
