/*
 * Shows one of two faces while the session is restored, then gives way to the route that
 * decideGate() picks. refresh() draws the face and posts navigate() to the event loop; navigate()
 * asks for the decision afresh and has the navigator replace the gate. No decision is stored
 * between the two, so read_ must stay callable for as long as the gate lives.
 */
#include "screens/auth/auth_gate.h"

#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "components/busy_indicator.h"
#include "core/app_context.h"
#include "core/navigator.h"

namespace tallyvo {

namespace {

QWidget* startFace(QWidget* parent) {
    auto* face = new QWidget(parent);
    face->setObjectName(QStringLiteral("gateStartScreen"));
    auto* column = new QVBoxLayout(face);
    column->addStretch();
    auto* tile = new QLabel(QStringLiteral("⌂"), face);
    tile->setFixedSize(100, 100);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral(
        "background: white; border-radius: 20px; color: #1976D2; font-size: 60px;"));
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto* firm = new QLabel(QStringLiteral("Zorbani Suppliers"), face);
    firm->setObjectName(QStringLiteral("gateFirm"));
    firm->setStyleSheet(QStringLiteral("color: white; font-size: 24px; font-weight: bold;"));
    column->addWidget(firm, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* title = new QLabel(QStringLiteral("Tallyvo"), face);
    title->setObjectName(QStringLiteral("gateTitle"));
    title->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179); font-size: 16px;"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(40);
    column->addWidget(new Spinner(Qt::white, 36, face), 0, Qt::AlignHCenter);
    column->addStretch();
    return face;
}

QWidget* waitingFace(QWidget* parent) {
    auto* face = new QWidget(parent);
    face->setObjectName(QStringLiteral("gateWaitingScreen"));
    auto* column = new QVBoxLayout(face);
    column->addWidget(new Spinner(Qt::white, 36, face), 0, Qt::AlignCenter);
    return face;
}

}  // namespace

AuthGate::AuthGate(AppContext& ctx, std::function<GateInput()> read, QWidget* parent)
    : QWidget(parent), ctx_(ctx), read_(std::move(read)) {
    setObjectName(QStringLiteral("authGate"));
    // A QWidget subclass paints no stylesheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#authGate { background: #1976D2; }"));
    faces_ = new QStackedLayout(this);
    // refresh() picks faces by index: 0 is the start face, 1 the waiting face, so keep this order.
    faces_->addWidget(startFace(this));
    faces_->addWidget(waitingFace(this));
    refresh();
}

void AuthGate::refresh() {
    const GateDecision decision = decideGate(read_());
    faces_->setCurrentIndex(decision.startScreen ? 0 : 1);
    // The zero delay lets the constructor return and the gate reach the navigator before
    // navigate() looks for it there.
    if (!decision.route.empty()) QTimer::singleShot(0, this, &AuthGate::navigate);
}

void AuthGate::navigate() {
    // A gate that was replaced or removed meanwhile does nothing.
    if (!ctx_.navigator || !ctx_.navigator->contains(this) || Navigator::isRemoved(this)) return;
    // A sign-out after the posting, say, turns a home route into "/login", so the earlier decision
    // can't be reused.
    const GateDecision decision = decideGate(read_());
    if (decision.route.empty()) return;
    std::any args;
    // Filled for a salesman only; other routes get an empty std::any.
    if (decision.salesman) args = *decision.salesman;
    ctx_.navigator->replace(QString::fromStdString(decision.route), std::move(args));
}

}  // namespace tallyvo

#include "moc_auth_gate.cpp"
