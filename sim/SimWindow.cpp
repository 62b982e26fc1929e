#include "SimWindow.h"

#include "Scenario.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quarvo::sim {

SimWindow::SimWindow(Handheld &terminal, QWidget *parent) : QWidget(parent), t(terminal)
{
    setWindowTitle(u"Palmare %1"_s.arg(t.number()));
    auto *outer = new QHBoxLayout(this);

    auto *left = new QVBoxLayout;
    screenView = new QPlainTextEdit;
    screenView->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(14);
    screenView->setFont(mono);
    screenView->setMinimumSize(420, 520);
    left->addWidget(screenView);
    auto *power = new QHBoxLayout;
    auto *on = new QPushButton(u"Accendi"_s);
    auto *off = new QPushButton(u"Spegni"_s);
    auto *statusButton = new QPushButton(u"Stato"_s);
    cardReader = new QCheckBox(u"Lettore card"_s);
    power->addWidget(on);
    power->addWidget(off);
    power->addWidget(statusButton);
    power->addWidget(cardReader);
    left->addLayout(power);
    status = new QLabel;
    left->addWidget(status);
    outer->addLayout(left);

    auto *right = new QVBoxLayout;
    auto *listBox = new QGroupBox(u"Lista"_s);
    auto *listLayout = new QVBoxLayout(listBox);
    listTitle = new QLabel;
    listView = new QListWidget;
    auto *closeList = new QPushButton(u"Chiudi lista"_s);
    listLayout->addWidget(listTitle);
    listLayout->addWidget(listView);
    listLayout->addWidget(closeList);
    right->addWidget(listBox);

    auto *messageBox = new QGroupBox(u"Messaggio"_s);
    auto *messageLayout = new QVBoxLayout(messageBox);
    boxText = new QLabel;
    boxText->setWordWrap(true);
    yes = new QPushButton(u"SI / OK"_s);
    no = new QPushButton(u"NO / ANNULLA"_s);
    auto *answers = new QHBoxLayout;
    answers->addWidget(yes);
    answers->addWidget(no);
    messageLayout->addWidget(boxText);
    messageLayout->addLayout(answers);
    right->addWidget(messageBox);

    auto *inputBox = new QGroupBox(u"Tastiera"_s);
    auto *inputLayout = new QVBoxLayout(inputBox);
    prompt = new QLabel;
    input = new QLineEdit;
    auto *typeButtons = new QHBoxLayout;
    auto *confirm = new QPushButton(u"Conferma"_s);
    auto *cancel = new QPushButton(u"Annulla"_s);
    typeButtons->addWidget(confirm);
    typeButtons->addWidget(cancel);
    inputLayout->addWidget(prompt);
    inputLayout->addWidget(input);
    inputLayout->addLayout(typeButtons);
    auto *keyRow = new QHBoxLayout;
    scancode = new QSpinBox;
    scancode->setRange(1, 99);
    auto *key = new QPushButton(u"Tasto"_s);
    keyRow->addWidget(scancode);
    keyRow->addWidget(key);
    inputLayout->addLayout(keyRow);
    keyItems = new QLineEdit;
    keyItems->setPlaceholderText(u"key 12 row 3 touch 54 ..."_s);
    inputLayout->addWidget(keyItems);
    right->addWidget(inputBox);

    auto *touchBox = new QGroupBox(u"Pulsanti dello schermo"_s);
    touchRow = new QHBoxLayout(touchBox);
    right->addWidget(touchBox);
    outer->addLayout(right);

    connect(on, &QPushButton::clicked, this, [this] { report(t.powerOn(cardReader->isChecked())); });
    connect(off, &QPushButton::clicked, this, [this] { report(t.powerOff()); });
    connect(statusButton, &QPushButton::clicked, this, [this] { report(t.sendStatus()); });
    connect(listView, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { chooseListRow(listView->row(item)); });
    connect(closeList, &QPushButton::clicked, this, [this] { chooseListRow(-1); });
    connect(yes, &QPushButton::clicked, this, [this] { report(t.answerMessageBox(true)); });
    connect(no, &QPushButton::clicked, this, [this] { report(t.answerMessageBox(false)); });
    connect(confirm, &QPushButton::clicked, this, [this] {
        report(t.type(input->text().toLatin1()));
        input->clear();
    });
    connect(input, &QLineEdit::returnPressed, confirm, &QPushButton::click);
    connect(cancel, &QPushButton::clicked, this, [this] {
        report(t.type(QByteArray(), true));
        input->clear();
    });
    connect(key, &QPushButton::clicked, this,
            [this] { report(t.sendPairs({telegram::scancodeKey(quint8(scancode->value()))})); });
    connect(keyItems, &QLineEdit::returnPressed, this, &SimWindow::sendKeyItems);
    connect(&t, &Handheld::changed, this, &SimWindow::refresh);
    refresh();
}

void SimWindow::refresh()
{
    const HandheldScreen &s = t.screen();
    screenView->setPlainText(s.render());
    if (!buttonList) {
        listView->clear();
        listTitle->setText(s.shownList() ? u"%1 (%2)"_s.arg(s.shownList()->title, s.shownList()->id)
                                         : QString());
        if (s.shownList())
            listView->addItems(s.shownList()->rows);
    }
    boxText->setText(s.messageBox() ? u"%1\n%2"_s.arg(s.messageBox()->title, s.messageBox()->text)
                                    : QString());
    prompt->setText(s.inputField() ? s.inputField()->prompt : QString());

    while (QLayoutItem *item = touchRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const HandheldScreen::Button &b : s.buttons()) {
        auto *button = new QPushButton(b.label.trimmed());
        connect(button, &QPushButton::clicked, this, [this, b] {
            if (b.listId.isEmpty())
                report(t.sendPairs({telegram::touchArea(quint8(b.code))}));
            else
                openButtonList(b);
        });
        touchRow->addWidget(button);
    }
}

void SimWindow::openButtonList(const HandheldScreen::Button &button)
{
    const auto found = t.lists().constFind(button.listId);
    if (found == t.lists().constEnd()) {
        status->setText(u"Lista %1 non memorizzata"_s.arg(button.listId));
        return;
    }
    buttonList = button;
    listView->clear();
    listTitle->setText(u"%1 (%2)"_s.arg(found->title, button.listId));
    for (const Handheld::Row &row : found->rows)
        listView->addItem(row.text);
}

void SimWindow::chooseListRow(int index)
{
    const quint16 row = index < 0 ? telegram::kRowClosed : quint16(index + 1);
    if (buttonList) {
        QList<telegram::Pair> pairs{telegram::touchArea(quint8(buttonList->code))};
        pairs += telegram::listChoice(row);
        buttonList.reset();
        report(t.sendPairs(pairs));
    } else {
        report(t.chooseRow(row));
    }
}

void SimWindow::sendKeyItems()
{
    const Scenario parsed = Scenario::parse(u"T%1 keys "_s.arg(t.number()) + keyItems->text());
    if (!parsed.ok()) {
        status->setText(parsed.error);
        return;
    }
    report(t.sendPairs(parsed.steps.first().pairs));
    keyItems->clear();
}

void SimWindow::report(bool sent)
{
    status->setText(sent ? u"Inviato"_s : u"Nessun host collegato"_s);
}

} // namespace quarvo::sim
