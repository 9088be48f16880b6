/*
 * Shows an error in a modal window: a message on the left, details on the right and a button that
 * copies the details. A constructor takes the error, builds the controls and calls fill, which
 * chooses the texts by what was stored: a list of exceptions, a library message or neither. The
 * captions follow only when the window is shown. Catch handlers enter through showCaught, which
 * rethrows the current exception to find its type and opens a window through showModal, unless the
 * shared open count says that one is already there.
 */
#include "ExceptionsForm.h"

#include "SLanguageManager.h"

#include "UiService.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

// Counted windows that exist now, from constructor to destructor. showCaught opens a window only
// while this is 0, so errors raised under an open one do not stack up further windows.
int TfrmExceptionsForm::s_openCount = 0;

namespace {

// A new pixmap has undefined content; the gradient covers its whole rectangle, so none of that
// shows through.
QPixmap backgroundPicture(const QSize& size)
{
    QPixmap picture(size);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0.0, QColor(120, 20, 24));
    gradient.setColorAt(1.0, QColor(40, 8, 10));
    painter.fillRect(picture.rect(), gradient);
    return picture;
}

} // namespace

// The other constructors delegate here and call fill afterwards. Once this one has completed, an
// exception from fill still runs the destructor, so the count is taken back.
TfrmExceptionsForm::TfrmExceptionsForm(QWidget* owner, bool counted) : QDialog(owner), m_counted(counted)
{
    if (m_counted)
        ++s_openCount;
    buildControls();
}

TfrmExceptionsForm::TfrmExceptionsForm(QWidget* owner, const std::exception& error) : TfrmExceptionsForm(owner, true)
{
    m_libraryMessage = exceptionText(error);
    fill();
}

TfrmExceptionsForm::TfrmExceptionsForm(QWidget* owner, const CExceptions& errors) : TfrmExceptionsForm(owner, true)
{
    m_errors = errors;
    fill();
}

// Has no error to show and stays uncounted, so such a window does not keep showCaught from opening
// one.
TfrmExceptionsForm::TfrmExceptionsForm(QWidget* owner) : TfrmExceptionsForm(owner, false) { fill(); }

TfrmExceptionsForm::~TfrmExceptionsForm()
{
    // m_counted repeats the constructor's choice; without it an uncounted window would lower the
    // count for another one.
    if (m_counted)
        --s_openCount;
}

int TfrmExceptionsForm::getOpenCount() { return s_openCount; }

void TfrmExceptionsForm::buildControls()
{
    setObjectName(QStringLiteral("frmExceptionsForm"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(784, 380);
    setWindowOpacity(0.97);
    // Needs the size set above: on a free area of 1920 x 1040 at the origin the centre (959, 519)
    // less the window's own (391, 189) puts the corner at (568, 330).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Created before the other controls because siblings stack in creation order: made later, the
    // picture would cover them in the cell they share.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The background picture fills the window at any size and takes no part in its size.
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Image1->setPixmap(backgroundPicture(QSize(784, 380)));
    Image1->setScaledContents(true);

    m_imgError = new QLabel(this);
    m_imgError->setObjectName(QStringLiteral("m_imgError"));
    m_imgError->setFixedSize(61, 49);
    m_imgError->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(61, 49));
    m_imgError->setScaledContents(true);

    LabelFehlermeldung = new QLabel(this);
    LabelFehlermeldung->setObjectName(QStringLiteral("LabelFehlermeldung"));
    QFont bold = LabelFehlermeldung->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    LabelFehlermeldung->setFont(bold);
    LabelFehlermeldung->setStyleSheet(QStringLiteral("color: white;"));

    m_txtMessage = new QPlainTextEdit(this);
    m_txtMessage->setObjectName(QStringLiteral("m_txtMessage"));

    m_txtDetails = new QPlainTextEdit(this);
    m_txtDetails->setObjectName(QStringLiteral("m_txtDetails"));
    m_txtDetails->setReadOnly(true);
    m_txtDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_txtDetails->setFrameShape(QFrame::NoFrame);
    m_txtDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtDetails->setStyleSheet(QStringLiteral("background: transparent; color: white;"));

    m_btnOk = new QPushButton(QStringLiteral("Ok"), this);
    m_btnOk->setObjectName(QStringLiteral("m_btnOk"));
    m_btnOk->setMinimumHeight(30);
    m_btnOk->setDefault(true);

    m_btnToClipboard = new QPushButton(QStringLiteral("Clipboard"), this);
    m_btnToClipboard->setObjectName(QStringLiteral("m_btnToClipboard"));
    m_btnToClipboard->setMinimumHeight(30);

    // The error picture above the message on the left with the buttons under it; the heading and
    // the details on the right. The background lies under both in the same cell.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnToClipboard);
    buttons->addStretch();
    auto* content = new QGridLayout;
    content->setContentsMargins(8, 8, 24, 8);
    content->setHorizontalSpacing(12);
    content->addWidget(m_imgError, 0, 0, Qt::AlignRight | Qt::AlignTop);
    content->addWidget(m_txtMessage, 1, 0);
    content->addLayout(buttons, 2, 0);
    content->addWidget(LabelFehlermeldung, 0, 2, Qt::AlignBottom);
    content->addWidget(m_txtDetails, 1, 2, 2, 1);
    // Column 1 holds no widget and only keeps the two sides apart; columns 0 and 2 stretch in the
    // ratio 2 to 3.
    content->setColumnMinimumWidth(1, 80);
    content->setColumnStretch(0, 2);
    content->setColumnStretch(2, 3);
    content->setRowStretch(1, 1);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1, 0, 0);
    layout->addLayout(content, 0, 0);

    connect(m_btnOk, &QPushButton::clicked, this, &TfrmExceptionsForm::m_btnOkClick);
    connect(m_btnToClipboard, &QPushButton::clicked, this, &TfrmExceptionsForm::m_btnToClipboardClick);
}

void TfrmExceptionsForm::fill()
{
    // The empty list and the case without an error set no details, so theirs stay blank from here.
    m_txtDetails->clear();
    if (m_errors) {
        const CExceptions& list = *m_errors;
        const int n = list.count();
        // Leaves before last(), which needs an entry.
        if (n < 1) {
            m_txtMessage->setPlainText(languageTextOrEmpty(218));
            return;
        }
        const CException& outer = list.last();
        m_txtMessage->setPlainText(outer.getMessage() + QStringLiteral(" (") + outer.getClassName() + QLatin1Char(')'));
        QStringList lines;
        for (int k = 1; k <= n; ++k) {
            // Runs from the list's end to its start while the numbering goes up: with n = 3,
            // entries 2, 1 and 0 appear as 1., 2. and 3.
            const CException& r = list.at(n - k);
            lines << QString::number(k) + QStringLiteral(". Exception:") << QStringLiteral("Message: ") + r.getMessage()
                  << QStringLiteral("Class: ") + r.getClassName() << QStringLiteral("File: ") + r.getFileName()
                  << QStringLiteral("Line: ") + QString::number(r.getLine()) << QString(24, QLatin1Char('-'));
        }
        m_txtDetails->setPlainText(lines.join(QLatin1Char('\n')));
    } else if (m_libraryMessage) {
        m_txtMessage->setPlainText(*m_libraryMessage);
        m_txtDetails->setPlainText(languageTextOrEmpty(219));
    } else {
        m_txtMessage->setPlainText(languageTextOrEmpty(220));
    }
}

void TfrmExceptionsForm::showEvent(QShowEvent* event)
{
    // Texts are fetched at every show rather than in buildControls, so a window shown again takes
    // the texts valid by then.
    LabelFehlermeldung->setText(languageTextOrEmpty(125));
    setWindowTitle(QStringLiteral("Trelvan ") + languageTextOrEmpty(125));
    m_btnToClipboard->setText(languageTextOrEmpty(425));
    QDialog::showEvent(event);
}

void TfrmExceptionsForm::m_btnOkClick() { done(QDialog::Accepted); }

void TfrmExceptionsForm::m_btnToClipboardClick()
{
    try {
        // Only the details are copied, not the message on the left. The window closes afterwards
        // whether or not this succeeds; from a counted window a failure opens no second one, since
        // the count is at least 1.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(m_txtDetails->toPlainText());
        platform::messageBox(this, languageTextOrEmpty(163), languageTextOrEmpty(164), platform::MsgButtons::Ok,
                             platform::MsgIcon::Information);
    } catch (...) {
        showCaught(this, QStringLiteral("TfrmExceptionsForm"), QStringLiteral("ExceptionsForm"), 115);
    }
    done(QDialog::Accepted);
}

void TfrmExceptionsForm::showModal(QWidget* owner, const CExceptions& errors)
{
    auto* form = new TfrmExceptionsForm(owner, errors);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // With this attribute the dialog deletes itself as exec returns, which also lowers the open
    // count; form must not be touched after that.
    form->exec();
}

void TfrmExceptionsForm::showModal(QWidget* owner, const std::exception& error)
{
    auto* form = new TfrmExceptionsForm(owner, error);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->exec();
}

// Call this only from inside a catch handler: the bare throw rethrows the exception being handled,
// and with none it ends the program. While a counted window is open the exception is swallowed
// without a display.
void TfrmExceptionsForm::showCaught(QWidget* owner, const QString& className, const QString& fileName, int line)
{
    try {
        throw;
    } catch (const CExceptions& errors) {
        if (getOpenCount() < 1)
            showModal(owner, errors);
    } catch (const std::exception& error) {
        if (getOpenCount() < 1)
            showModal(owner, error);
    } catch (...) {
        // Nothing can be read from an exception of unknown type, so a list is made from a general
        // text and the caller's class, file and line; the handlers above do not use those three.
        if (getOpenCount() < 1)
            showModal(owner, CExceptions(languageTextOrEmpty(481), className, fileName, line, 0));
    }
}
