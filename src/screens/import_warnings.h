#pragma once
// An import preview's orange warnings box: the count, the first five and
// "... and N more", a link that opens every warning in a dialog of its own
// (a list that scrolls, so thousands cost nothing on the page).

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include "components/dialogs.h"
#include "components/qt_text.h"
#include "utils/customer_rules.h"

namespace tallyvo {

inline void openAllWarnings(QWidget* parent, const std::vector<std::string>& warnings) {
    auto* dialog = new AppDialog(parent, QStringLiteral("importWarningsDialog"),
                                 QStringLiteral("⚠️ %1 warnings").arg(warnings.size()));
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("importWarningsText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QStringList lines;
    lines.reserve(static_cast<int>(warnings.size()));
    for (const auto& w : warnings) lines << q(w);
    text->setPlainText(lines.join(QLatin1Char('\n')));
    dialog->contentLayout()->addWidget(text, 1);
    QObject::connect(dialog->addButton(QStringLiteral("dialogOk"), QStringLiteral("OK")), &QPushButton::clicked, dialog,
                     &QDialog::accept);
    sizeWithinWindow(dialog, QSize(640, 480));
    dialog->openWith({});
}

// Makes `box` the warnings box; `warnings` gives the list its link opens.
inline void makeWarningsBox(QLabel* box, std::function<std::vector<std::string>()> warnings) {
    box->setTextFormat(Qt::RichText);
    box->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(box, &QLabel::linkActivated, box, [box, warnings = std::move(warnings)](const QString&) {
        openAllWarnings(box, warnings());
    });
}

inline void showWarnings(QLabel* box, const std::vector<std::string>& warnings) {
    const std::vector<std::string> lines = customer_rules::warningLines(warnings);
    QStringList html;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Quotes stay as typed: only what would read as markup is escaped.
        QString line = q(lines[i]);
        line.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
            .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
        const bool more = warnings.size() > 5 && i + 1 == lines.size();
        html << (more ? QStringLiteral("<a href=\"more\" style=\"color: #E65100;\"><b>%1</b></a>").arg(line) : line);
    }
    box->setText(html.join(QStringLiteral("<br>")));
    box->setVisible(!warnings.empty());
}

}  // namespace tallyvo
