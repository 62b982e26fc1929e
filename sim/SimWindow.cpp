/*
 * Builds the manual control window for one Handheld. Each control calls one Handheld method, and
 * report() turns its bool result into the status line. ScreenView redraws the whole screen image
 * on each Handheld::changed and maps a click back to display pixels by dividing by kScale.
 * SimWindow rebuilds its scancode buttons on the same signal when the set of defined keys has
 * changed. Typed keys items go through the scenario parser before anything is sent.
 */
#include "SimWindow.h"

#include "Scenario.h"
#include "ScreenImage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace quarvo::sim {

ScreenView::ScreenView(Handheld &terminal, QWidget *parent) : QWidget(parent), t(terminal)
{
    setFixedSize(sizeHint());
    connect(&t, &Handheld::changed, this, qOverload<>(&QWidget::update));
}

QSize ScreenView::sizeHint() const
{
    return {HandheldScreen::kWidth * kScale, HandheldScreen::kHeight * kScale};
}

void ScreenView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Whole display pixels, without smoothing: the picture stays as sharp as the display.
    p.drawImage(rect(), drawScreen(t.screen()));
}

void ScreenView::mousePressEvent(QMouseEvent *event)
{
    // Integer division maps each 3 x 3 block of widget pixels onto one display pixel.
    const QPoint pixel = event->position().toPoint() / kScale;
    if (!t.touch(pixel))
        Q_EMIT touchRefused();
}

void ScreenView::wheelEvent(QWheelEvent *event)
{
    // A list scrolls with the wheel as with a finger: three rows a notch.
    if (!t.screen().shownList())
        return;
    // One notch is 120 units of angle delta; smaller movements round to zero and do nothing, and
    // the sign picks which point is touched.
    const int notches = event->angleDelta().y() / 120;
    const QPoint arrow =
        notches > 0 ? QPoint(HandheldScreen::kWidth - 24, 2) : QPoint(HandheldScreen::kWidth - 8, 2);
    for (int i = 0; i < std::abs(notches); ++i)
        t.touch(arrow);
}

SimWindow::SimWindow(Handheld &terminal, QWidget *parent) : QWidget(parent), t(terminal)
{
    setWindowTitle(u"Palmare %1"_s.arg(t.number()));
    auto *outer = new QHBoxLayout(this);

    auto *left = new QVBoxLayout;
    view = new ScreenView(t);
    left->addWidget(view);
    auto *power = new QHBoxLayout;
    auto *on = new QPushButton(u"Accendi"_s);
    auto *off = new QPushButton(u"Spegni"_s);
    auto *statusButton = new QPushButton(u"Stato"_s);
    cardReader = new QCheckBox(u"Lettore card"_s);
    for (QWidget *w : {static_cast<QWidget *>(on), static_cast<QWidget *>(off),
                       static_cast<QWidget *>(statusButton), static_cast<QWidget *>(cardReader)})
        power->addWidget(w);
    left->addLayout(power);
    status = new QLabel;
    left->addWidget(status);
    outer->addLayout(left);

    auto *right = new QVBoxLayout;
    auto *keypadBox = new QGroupBox(u"Tastierino"_s);
    auto *keypad = new QGridLayout(keypadBox);
    // Keys fill the grid three to a row in this order, leaving the comma and 0 in row 3 beside OK.
    const QString keys = u"789456123,0"_s;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        auto *key = new QPushButton(keys.mid(i, 1));
        // The name keypad-<key> identifies each button by the character it sends.
        key->setObjectName(u"keypad-"_s + keys.mid(i, 1));
        // The character is captured by value, since `keys` is local to the constructor.
        connect(key, &QPushButton::clicked, this, [this, c = keys[i]] { report(t.keypad(c.toLatin1())); });
        keypad->addWidget(key, int(i / 3), int(i % 3));
    }
    auto *confirm = new QPushButton(u"OK"_s);
    auto *cancel = new QPushButton(u"ANNULLA"_s);
    auto *closeList = new QPushButton(u"Chiudi lista"_s);
    confirm->setObjectName(u"keypad-confirm"_s);
    keypad->addWidget(confirm, 3, 2);
    keypad->addWidget(cancel, 4, 0, 1, 2);
    keypad->addWidget(closeList, 4, 2);
    right->addWidget(keypadBox);

    auto *keysBox = new QGroupBox(u"Tasti"_s);
    auto *keysLayout = new QVBoxLayout(keysBox);
    scancodeKeys = new QGridLayout;
    keysLayout->addLayout(scancodeKeys);
    auto *anyKey = new QHBoxLayout;
    scancode = new QSpinBox;
    scancode->setRange(1, 99);
    auto *key = new QPushButton(u"Tasto"_s);
    anyKey->addWidget(scancode);
    anyKey->addWidget(key);
    keysLayout->addLayout(anyKey);
    keyItems = new QLineEdit;
    keyItems->setPlaceholderText(u"key 12 row 3 touch 54 ..."_s);
    keysLayout->addWidget(keyItems);
    right->addWidget(keysBox);
    right->addStretch();
    outer->addLayout(right);

    // The card reader box is read at the moment of power-on.
    connect(on, &QPushButton::clicked, this, [this] { report(t.powerOn(cardReader->isChecked())); });
    connect(off, &QPushButton::clicked, this, [this] { report(t.powerOff()); });
    connect(statusButton, &QPushButton::clicked, this, [this] { report(t.sendStatus()); });
    connect(confirm, &QPushButton::clicked, this, [this] { report(t.confirmKeypad()); });
    connect(cancel, &QPushButton::clicked, this, [this] { report(t.confirmKeypad(true)); });
    connect(closeList, &QPushButton::clicked, this, [this] { report(t.pick(telegram::kRowClosed)); });
    connect(key, &QPushButton::clicked, this, [this] { report(t.pressKey(quint8(scancode->value()))); });
    connect(keyItems, &QLineEdit::returnPressed, this, &SimWindow::sendKeyItems);
    connect(view, &ScreenView::touchRefused, this,
            [this] { status->setText(u"Nessuna risposta al tocco"_s); });
    connect(&t, &Handheld::changed, this, &SimWindow::refreshKeys);
    // Fills the scancode grid once for the keys the terminal has now.
    refreshKeys();
}

void SimWindow::refreshKeys()
{
    const QList<int> now = t.keyFunctions().keys();
    // Comparing the scancodes first means the grid is rebuilt only when the set of keys changes,
    // not on every change of the terminal.
    if (now == shownKeys)
        return;
    shownKeys = now;
    // Each item and its button are removed and deleted, emptying the grid before it is refilled.
    while (QLayoutItem *item = scancodeKeys->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int i = 0;
    for (auto it = t.keyFunctions().begin(); it != t.keyFunctions().end(); ++it, ++i) {
        const auto list = t.lists().constFind(it->listId);
        // A key whose list is not stored is labelled with its list id instead of a title; either
        // is cut to 10 characters.
        const QString name = list != t.lists().constEnd() ? list->title : it->listId;
        auto *button = new QPushButton(u"%1 %2"_s.arg(it.key()).arg(name.left(10)));
        button->setObjectName(u"scancode-%1"_s.arg(it.key()));
        connect(button, &QPushButton::clicked, this,
                [this, code = it.key()] { report(t.pressKey(quint8(code))); });
        // Three buttons to a row, in the order keyFunctions iterates.
        scancodeKeys->addWidget(button, i / 3, i % 3);
    }
}

void SimWindow::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Digits and the comma go to the keypad, the same characters as the on-screen keypad.
    if (text.size() == 1 && (text[0].isDigit() || text[0] == u',')) {
        report(t.keypad(text[0].toLatin1()));
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        report(t.confirmKeypad());
    } else if (event->key() == Qt::Key_Escape) {
        // Escape closes a shown list; otherwise it cancels the keypad entry.
        report(t.screen().shownList() ? t.pick(telegram::kRowClosed) : t.confirmKeypad(true));
    } else {
        // Any other key goes to the base class.
        QWidget::keyPressEvent(event);
    }
}

void SimWindow::sendKeyItems()
{
    // The items become a one-line scenario for this terminal so the scenario parser checks them;
    // on a parse error its message is shown and the text stays in the field.
    const Scenario parsed = Scenario::parse(u"T%1 keys "_s.arg(t.number()) + keyItems->text());
    if (!parsed.ok()) {
        status->setText(parsed.error);
        return;
    }
    // Only the first step's pairs are sent, and the field is cleared only once the items have
    // parsed.
    report(t.sendPairs(parsed.steps.first().pairs));
    keyItems->clear();
}

void SimWindow::report(bool sent)
{
    status->setText(sent ? u"Inviato"_s : u"Nessun host collegato o nulla da inviare"_s);
}

} // namespace quarvo::sim
