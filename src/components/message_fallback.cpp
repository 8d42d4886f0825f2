/*
 * Builds the dialog that offers a prepared message for copying when it could not be opened in a
 * messaging program. The channel only selects the wording; the phone number and the message are
 * shown as given. The content and buttons are put in place first, then the dialog is opened and
 * returned to the caller.
 */
#include "components/message_fallback.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "components/dialogs.h"
#include "components/snack_bar.h"

namespace tallyvo {

AppDialog* showUnsentMessage(QWidget* parent, MessageChannel channel, const QString& phone, const QString& text,
                             std::function<void()> onCopied) {
    const bool sms = channel == MessageChannel::sms;
    auto* dialog = new AppDialog(parent, QStringLiteral("messageFallbackDialog"),
                                 sms ? QStringLiteral("SMS could not be opened")
                                     : QStringLiteral("WhatsApp could not be opened"));
    sizeWithinWindow(dialog, {460, 420});
    auto* why = new QLabel(sms ? QStringLiteral("No program on this computer opens SMS messages. Copy the message "
                                                "and send it from a phone.")
                               : QStringLiteral("No program on this computer opens WhatsApp links. Copy the message "
                                                "and send it from WhatsApp on a phone."),
                           dialog);
    why->setObjectName(QStringLiteral("unsentReason"));
    why->setWordWrap(true);
    dialog->contentLayout()->addWidget(why);
    // Without a number the "To:" line is left out altogether, so code looking for "unsentPhone"
    // must expect to find nothing.
    if (!phone.isEmpty()) {
        auto* to = new QLabel(QStringLiteral("To: ") + phone, dialog);
        to->setObjectName(QStringLiteral("unsentPhone"));
        to->setTextInteractionFlags(Qt::TextSelectableByMouse);
        to->setStyleSheet(QStringLiteral("font-weight: bold;"));
        dialog->contentLayout()->addWidget(to);
    }
    auto* body = new QPlainTextEdit(text, dialog);
    body->setObjectName(QStringLiteral("unsentMessageText"));
    body->setReadOnly(true);
    // The stretch of 1 gives the message box the spare height, while the labels keep their own.
    dialog->contentLayout()->addWidget(body, 1);
    auto* copy = dialog->addButton(QStringLiteral("copyMessageButton"), QStringLiteral("Copy Message"));
    // The lambda outlives this call, so it holds its own copies of the text and the callback. It
    // is mutable because the first click empties onCopied: std::exchange takes the callback out
    // before running it, so a second click copies the text again but finds nothing to call.
    QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, text, onCopied = std::move(onCopied)]() mutable {
        if (QClipboard* board = QGuiApplication::clipboard()) board->setText(text);
        showSuccess(dialog, QStringLiteral("Message copied"));
        if (onCopied) std::exchange(onCopied, {})();
    });
    auto* close = dialog->addButton(QStringLiteral("dialogOk"), QStringLiteral("Close"), true);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->openWith({});
    return dialog;
}

}  // namespace tallyvo
