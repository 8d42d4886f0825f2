#pragma once
// What the import previews share: the orange warnings box (the count, the
// first five and "... and N more", a link that opens every warning in a
// dialog of its own, a list that scrolls, so thousands cost nothing on the
// page), and rows whose figures break onto a line of their own rather than
// run past a narrow window's edge.

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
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

// `line` as it fits `view`'s width: whole when it does, else broken into
// lines at its " • " separators, never inside a figure.
inline QString fittedLine(const QString& line, const QAbstractItemView* view) {
    const QFontMetrics metrics(view->font());
    // Room for the check box and the style's margins.
    const int room = view->viewport()->width() - 48;
    // A view not shown yet has no width of its own: it is fitted once shown.
    if (!view->isVisible() || room <= 0 || metrics.horizontalAdvance(line) <= room) return line;
    const QString separator = QStringLiteral(" • ");
    QStringList lines;
    QString current;
    for (const QString& part : line.split(separator)) {
        const QString joined = current.isEmpty() ? part : current + separator + part;
        if (!current.isEmpty() && metrics.horizontalAdvance(joined) > room) {
            lines << current;
            current = part;
        } else {
            current = joined;
        }
    }
    lines << current;
    return lines.join(QLatin1Char('\n'));
}

// Calls `refit` once the view's width has changed (a resize, a layout
// switch), so its rows can be written again for the new width.
inline void refitOnWidthChange(QAbstractItemView* view, std::function<void()> refit) {
    struct Watch : QObject {
        QAbstractItemView* view;
        std::function<void()> refit;
        QTimer timer;
        int width = -1;
        Watch(QAbstractItemView* v, std::function<void()> r) : QObject(v), view(v), refit(std::move(r)) {
            timer.setSingleShot(true);
            timer.setInterval(50);
            QObject::connect(&timer, &QTimer::timeout, this, [this] {
                if (view->viewport()->width() == width) return;
                width = view->viewport()->width();
                refit();
            });
        }
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize) timer.start();
            return false;
        }
    };
    view->viewport()->installEventFilter(new Watch(view, std::move(refit)));
}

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
        // Opened over the page, not the box: the box's orange look is its own.
        openAllWarnings(box->parentWidget() ? box->parentWidget() : box, warnings());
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
