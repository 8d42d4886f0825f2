#pragma once
// A list's filter sheet ("filterSheet"): the date range at the top
// ("dateRangeButton": it closes the sheet and asks for another range), then
// drop-downs under their labels, each with its "All" choice first, and
// "Clear Filters" (every drop-down back to "All") and "Apply" under them.

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/dialogs.h"

class QComboBox;

namespace tallyvo {

class FilterSheet : public AppDialog {
public:
    FilterSheet(QWidget* page, const QString& title, const QString& rangeText, std::function<void()> pickRange);

    // A drop-down (objectName `name`) under `label`, holding `allText` alone.
    QComboBox* addChoice(const char* name, const QString& label, const QString& allText);
    // Adds "Clear Filters" and "Apply" and opens the sheet; `apply` runs on "Apply".
    void openWithButtons(std::function<void()> apply);

    // Picks the choice whose data is `value`, "All" when none is.
    static void select(QComboBox* choice, const QVariant& value);
    static void select(QComboBox* choice, const std::optional<std::string>& value);
    // The chosen data as text, none for "All".
    static std::optional<std::string> chosenText(QComboBox* choice);

private:
    std::vector<QComboBox*> choices_;
};

}  // namespace tallyvo
