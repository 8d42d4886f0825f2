/*
 * Builds a dialog of drop-downs in which the entry at index 0, added without data, stands for no
 * filter. The constructor puts the range button on top, addChoice() appends drop-downs that the
 * caller then fills, and openWithButtons() comes last, since it adds the buttons and opens the
 * sheet. select() and chosenText() turn a stored filter into a choice and back, with an empty
 * optional for index 0.
 */
#include "components/filter_sheet.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallyvo {

FilterSheet::FilterSheet(QWidget* page, const QString& title, const QString& rangeText,
                         std::function<void()> pickRange)
    : AppDialog(page, QStringLiteral("filterSheet"), title) {
    auto* range = new QPushButton(this);
    range->setObjectName(QStringLiteral("dateRangeButton"));
    range->setProperty("flat", true);
    range->setText(rangeText);
    range->setStyleSheet(QStringLiteral("text-align: left;"));
    contentLayout()->addWidget(range);
    // The sheet is closed before pickRange runs, so what that opens does not lie over it.
    connect(range, &QPushButton::clicked, this, [this, pickRange = std::move(pickRange)] {
        reject();
        pickRange();
    });
}

QComboBox* FilterSheet::addChoice(const char* name, const QString& label, const QString& allText) {
    contentLayout()->addWidget(new QLabel(label, this));
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    contentLayout()->addWidget(c);
    c->addItem(allText);
    choices_.push_back(c);
    return c;
}

void FilterSheet::openWithButtons(std::function<void()> apply) {
    auto* clear = addButton(QStringLiteral("clearFiltersButton"), QStringLiteral("Clear Filters"), true);
    connect(clear, &QPushButton::clicked, this, [this] {
        for (QComboBox* c : choices_) c->setCurrentIndex(0);
    });
    auto* ok = addButton(QStringLiteral("applyFiltersButton"), QStringLiteral("Apply"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    openWith(std::move(apply));
}

void FilterSheet::select(QComboBox* choice, const QVariant& value) {
    // An invalid value goes straight to index 0; data not in the list gives -1 from findData(),
    // which also ends at 0.
    const int i = value.isValid() ? choice->findData(value) : 0;
    choice->setCurrentIndex(i < 0 ? 0 : i);
}

void FilterSheet::select(QComboBox* choice, const std::optional<std::string>& value) {
    select(choice, value ? QVariant(QString::fromStdString(*value)) : QVariant());
}

std::optional<std::string> FilterSheet::chosenText(QComboBox* choice) {
    const QVariant v = choice->currentData();
    return v.isValid() ? std::optional(v.toString().toStdString()) : std::nullopt;
}

}  // namespace tallyvo
