#pragma once
// The tier bar shared by the salesman's home and his performance screen:
// the three targets' labels over a gradient bar with two markers, the three
// chips and the one hint below.

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <array>

#include "screens/salesman/salesman_home_rules.h"

namespace tallyvo {

namespace tier_colours {
QColor of(int tier);      // 1 blue, 2 orange, 3 purple
QColor marker(int tier);  // dark blue, dark orange
}  // namespace tier_colours

// The label strip and the 18-pixel bar, painted for the widget's width.
class TierBar : public QWidget {
    Q_OBJECT
public:
    // `amounts`: the three targets' texts; in grey under the tier names, or
    // in each tier's colour.
    TierBar(const salesman::TierStanding& standing, std::array<QString, 3> amounts, bool amountsInTierColour,
            QWidget* parent = nullptr);
    const salesman::TierStanding& standing() const { return standing_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QLabel*, 3> names_{};
    salesman::TierStanding standing_;
    std::array<QString, 3> amounts_;
    bool amountsInTierColour_;
};

// The bar, the chips ("tierChip1".."tierChip3", property "reached") and the
// hint ("tierHint").
QWidget* makeTierProgress(const salesman::TierStanding& standing, std::array<QString, 3> amounts,
                          bool amountsInTierColour, QWidget* parent);

}  // namespace tallyvo
