/*
 * Operator window that builds its widgets, forwards each click to OperatorControls when one is
 * set, and shows what the host pushes through OperatorUi. The log is inserted at the top and
 * trimmed from the bottom using entryLengths, one length per entry. When a tray exists, a minimise
 * not caused by showWindow is turned into a hide by a queued check. A close from the window system
 * asks for confirmation before calling windowClosing.
 */
#include "app/gui/MainWindow.h"

#include "app/Version.h"
#include "log/Logger.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace quarvo::app {

namespace {

QMessageBox::Icon boxIcon(OperatorUi::Icon icon)
{
    // Information, and any value not matched by a case, falls through to QMessageBox::Information.
    switch (icon) {
    case OperatorUi::Icon::Question:
        return QMessageBox::Question;
    case OperatorUi::Icon::Warning:
        return QMessageBox::Warning;
    case OperatorUi::Icon::Critical:
        return QMessageBox::Critical;
    case OperatorUi::Icon::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

MainWindow::MainWindow(OperatorControls *c, bool tray, QWidget *parent)
    : QWidget(parent), controls(c), trayAvailable(tray), txtLog(new QPlainTextEdit(this)),
      lblStatus(new QLabel(u"Non connessa"_s, this)), cmdConnect(new QPushButton(u"Connetti"_s, this)),
      chkDiskLog(new QCheckBox(u"Log dettagliato su disco (dimensioni: 0 KB)"_s, this)),
      cmdRimuoviLog(new QPushButton(u"Elimina log"_s, this)),
      cmdAggiornaPalmare(new QPushButton(u"Aggiorna palmari"_s, this))
{
    setWindowTitle(kWindowCaption);
    // The window icon uses picture 2 at 32 pixels.
    setWindowIcon(QIcon(TrayIcon::draw(2, 32)));
    txtLog->setReadOnly(true);
    // Fixed object names let each widget be found by name with findChild.
    txtLog->setObjectName(u"txtLog"_s);
    lblStatus->setObjectName(u"lblStatus"_s);
    cmdConnect->setObjectName(u"cmdConnect"_s);
    chkDiskLog->setObjectName(u"chkDiskLog"_s);
    cmdRimuoviLog->setObjectName(u"cmdRimuoviLog"_s);
    cmdAggiornaPalmare->setObjectName(u"cmdAggiornaPalmare"_s);
    QFont bold = lblStatus->font();
    bold.setBold(true);
    lblStatus->setFont(bold);

    auto *layout = new QGridLayout(this);
    // The log spans all three columns of row 0, and only column 0 stretches when the window is
    // resized.
    layout->addWidget(txtLog, 0, 0, 1, 3);
    layout->addWidget(lblStatus, 1, 0, 1, 2);
    layout->addWidget(cmdConnect, 1, 2);
    layout->addWidget(chkDiskLog, 2, 0);
    layout->addWidget(cmdRimuoviLog, 2, 1);
    layout->addWidget(cmdAggiornaPalmare, 2, 2);
    layout->setColumnStretch(0, 1);
    resize(520, 360);

    // Each lambda reads controls at click time, so a later setControls() call takes effect without
    // reconnecting.
    connect(cmdConnect, &QPushButton::clicked, this, [this] {
        if (controls)
            controls->cmdConnectClick();
    });
    connect(chkDiskLog, &QCheckBox::clicked, this, [this](bool on) {
        if (controls)
            controls->chkDiskLogClick(on);
    });
    connect(cmdRimuoviLog, &QPushButton::clicked, this, [this] {
        if (controls)
            controls->cmdRimuoviLogClick();
    });
    connect(cmdAggiornaPalmare, &QPushButton::clicked, this, [this] {
        if (controls)
            controls->cmdAggiornaPalmareClick();
    });
    connect(&trayIcon, &TrayIcon::clicked, this, &MainWindow::trayClicked);
    trayIcon.setToolTip(kWindowCaption);
}

void MainWindow::logEntryAdded(const QString &entry)
{
    QString text = entry;
    // With carriage returns stripped, the stored length counts exactly the characters inserted,
    // which the trimming below relies on.
    text.remove(u'\r');
    QTextCursor cursor(txtLog->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(text);
    // entryLengths holds one length per displayed entry, newest at the front and oldest at the
    // back, in the same order as the document.
    entryLengths.push_front(int(text.size()));
    // Once the count passes Logger::kWindowLogCap, the oldest entry is selected backwards from the
    // document's end by its stored length and removed, so the window keeps at most the cap.
    if (entryLengths.size() > size_t(Logger::kWindowLogCap)) {
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, entryLengths.back());
        cursor.removeSelectedText();
        entryLengths.pop_back();
    }
    // The view is scrolled to the top, where the newest entry is.
    txtLog->verticalScrollBar()->setValue(0);
}

void MainWindow::setStatus(const QString &text, Rgb colour)
{
    lblStatus->setText(text);
    lblStatus->setStyleSheet(u"color: rgb(%1, %2, %3);"_s.arg(colour.r).arg(colour.g).arg(colour.b));
}

void MainWindow::setConnectButton(const QString &caption, bool enabled)
{
    cmdConnect->setText(caption);
    cmdConnect->setEnabled(enabled);
}

void MainWindow::setDiskLogBox(bool checked, const QString &caption)
{
    chkDiskLog->setChecked(checked);
    chkDiskLog->setText(caption);
}

bool MainWindow::askYesNo(const QString &title, const QString &text, Icon icon, bool safeDefault)
{
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Yes | QMessageBox::No, this);
    // safeDefault true makes Yes the default button, and false makes No the default.
    box.setDefaultButton(safeDefault ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::inform(const QString &title, const QString &text, Icon icon)
{
    // The box has no parent while the window is hidden.
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}

void MainWindow::setTrayIcon(int which, const QString &tooltip)
{
    trayIcon.setIcon(which);
    trayIcon.setToolTip(tooltip);
    // Every icon change also makes the tray icon visible.
    trayIcon.setVisible(true);
}

void MainWindow::showWindow()
{
    // While this flag is true, changeEvent does not queue a hide for the state change that
    // showNormal() causes.
    mostraInCorso = true;
    showNormal();
    // The window is placed only on its first showing, so a position the operator chooses later is
    // kept.
    if (!placed) {
        placed = true;
        placeBottomRight();
    }
    raise();
    activateWindow();
    mostraInCorso = false;
}

void MainWindow::hideWindow()
{
    if (trayAvailable)
        hide();
    else
        showMinimized();
}

void MainWindow::placeBottomRight()
{
    const QScreen *s = screen();
    if (!s)
        return;
    const QRect area = s->geometry();
    const QRect frame = frameGeometry();
    // right()+1 and bottom()+1 are the exclusive edges of the full screen geometry, and the frame
    // is set 2 pixels in from the right and 32 up from the bottom.
    move(area.right() + 1 - frame.width() - 2, area.bottom() + 1 - frame.height() - 32);
}

void MainWindow::trayClicked()
{
    // A minimise here is then hidden to the tray by changeEvent when a tray exists.
    if (isVisible() && !isMinimized())
        showMinimized();
    else
        showWindow();
}

QString MainWindow::logText() const
{
    return txtLog->toPlainText();
}

QString MainWindow::statusText() const
{
    return lblStatus->text();
}

QString MainWindow::connectCaption() const
{
    return cmdConnect->text();
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only window-state changes matter, and only when there is a tray; without one a minimised
    // window stays minimised.
    if (event->type() != QEvent::WindowStateChange || !trayAvailable)
        return;
    if (isMinimized() && !mostraInCorso) {
        // Hidden once the state change is complete; a restore that comes first keeps the window.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The state is checked again when the queued call runs, so a restore that arrived
                // first keeps the window shown.
                if (isMinimized())
                    hide();
            },
            Qt::QueuedConnection);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Only the operator's own close (close box, system menu) is asked; the program's is not.
    if (event->spontaneous() &&
        !askYesNo(u"Conferma chiusura"_s,
                  u"Si è sicuri di voler chiudere QuarvoHost e disconnettere la rete Quarvo?"_s, Icon::Question,
                  false)) {
        // Refusing ignores the event, so the window stays open and windowClosing is not called.
        event->ignore();
        return;
    }
    event->accept();
    // A programmatic close reaches this point without a question.
    if (controls)
        controls->windowClosing();
}

} // namespace quarvo::app
