/*
 * Delivers sign-in codes, either by a blocking HTTP POST to a gateway or into memory. The factory
 * builds the HTTP sender from the installation's settings and credential store. A delivery that is
 * not accepted surfaces as CodeSendError, which the account store turns into its own error.
 */
#include "platform/accounts/code_sender.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "platform/device/credential_store.h"
#include "platform/device/installation_settings.h"

namespace tallyvo {

// The five minutes are fixed text, so the lifetime configured in the account store has to be kept
// in step by hand.
std::string codeMessage(const std::string& code) {
    return "Your Tallyvo sign-in code is " + code + ". It expires in 5 minutes.";
}

std::shared_ptr<CodeSender> makeInstallationCodeSender(const InstallationSettings& settings,
                                                       CredentialStore& credentials) {
    // The account store takes a null sender to mean that phone sign-in is not configured.
    if (settings.smsGatewayUrl.empty()) return nullptr;
    std::string token;
    try {
        // An absent token becomes empty, and the sender then leaves out the Authorization header.
        token = credentials.read(kSmsGatewayTokenName).value_or("");
    } catch (const CredentialStoreError&) {
        // Sent without a token; the gateway's refusal then says so.
    }
    return std::make_shared<HttpCodeSender>(settings.smsGatewayUrl, std::move(token));
}

HttpCodeSender::HttpCodeSender(std::string url, std::string token, int timeoutMs)
    : url_(std::move(url)), token_(std::move(token)), timeoutMs_(timeoutMs) {}

void HttpCodeSender::sendCode(const std::string& phoneNumber, const std::string& code) {
    // Checked at each send rather than in the constructor, so a bad address shows up as a
    // CodeSendError on first use.
    const QUrl url(QString::fromStdString(url_));
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http"))
        throw CodeSendError("The SMS gateway address is not valid");

    // Manager and event loop live only for this call, so the sender holds no network state between
    // sends.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token_.empty())
        request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token_));
    request.setTransferTimeout(timeoutMs_);

    QJsonObject body;
    body["to"] = QString::fromStdString(phoneNumber);
    body["message"] = QString::fromStdString(codeMessage(code));

    QNetworkReply* reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The post runs asynchronously; this loop turns it into a blocking call. With the default
    // limit the transfer timeout is 15000 ms and the second guard fires at 16000 ms. Aborting also
    // emits finished, which ends the loop.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A second guard in case the transfer timeout never fires (no bytes at all).
    QTimer::singleShot(timeoutMs_ + 1000, &loop, [reply] { reply->abort(); });
    // Entering the loop after the reply has finished would wait for a signal that has already gone
    // by.
    if (!reply->isFinished()) loop.exec();

    // Without an HTTP answer the attribute is empty and converts to 0, which separates a refusal
    // by the gateway from a failure to reach it.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    // The reply's text may echo the request; only the status is reported.
    if (status >= 200 && status < 300) return;
    if (status != 0)
        throw CodeSendError("The SMS gateway refused the code (HTTP " + std::to_string(status) + ")");
    throw CodeSendError("The SMS gateway cannot be reached (network error " +
                        std::to_string(static_cast<int>(error)) + ")");
}

void MemoryCodeSender::sendCode(const std::string& phoneNumber, const std::string& code) {
    std::lock_guard lock(mutex_);
    // Checked before recording, so a failed send leaves nothing in the list.
    if (failing_) throw CodeSendError("The SMS gateway cannot be reached");
    sent_.push_back({phoneNumber, code});
}

// Returns a copy made under the lock, so the caller can read it while other threads send.
std::vector<MemoryCodeSender::Sent> MemoryCodeSender::sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::string MemoryCodeSender::lastCode() const {
    std::lock_guard lock(mutex_);
    return sent_.empty() ? std::string() : sent_.back().code;
}

void MemoryCodeSender::setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

}  // namespace tallyvo
