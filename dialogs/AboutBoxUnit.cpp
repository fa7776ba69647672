#include "AboutBoxUnit.h"

#include "FormStorage.h"
#include "HandlerGuard.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QStyle>

TAboutBox *AboutBox = nullptr;

namespace {

constexpr int kClientWidth = 664;
constexpr int kClientHeight = 453;
const QColor kPanelColor(240, 202, 166);
const QString kDefaultWebSite = QStringLiteral("https://www.zelvano.example");

// Qt takes the first of these families that is installed. The size is in pixels, not points, so
// that text keeps its proportion to controls placed at fixed pixel positions.
QFont faceOf(const QString &family, const QString &fallback, int pixelSize)
{
    QFont f = QApplication::font();
    f.setFamilies(
        {family, fallback, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixelSize);
    return f;
}

// One of the two pictures in the program picture: a small landscape in a frame.
void drawLandscape(QPainter &p, const QRectF &frame, const QColor &sky, const QColor &hill)
{
    // The clip keeps sky, hills and sun inside the frame. It is dropped again before the border is
    // drawn, because half of the 3 pixel pen falls outside the rectangle and would be cut off.
    // Opacity and rotation set by the caller stay in force throughout.
    p.save();
    p.setClipRect(frame);
    p.fillRect(frame, sky);
    QPainterPath hills;
    hills.moveTo(frame.left(), frame.bottom());
    hills.lineTo(frame.left(), frame.top() + frame.height() * 0.65);
    hills.cubicTo(frame.left() + frame.width() * 0.3, frame.top() + frame.height() * 0.35,
                  frame.left() + frame.width() * 0.55, frame.top() + frame.height() * 0.85,
                  frame.right(), frame.top() + frame.height() * 0.55);
    hills.lineTo(frame.right(), frame.bottom());
    p.fillPath(hills, hill);
    p.setBrush(QColor(255, 214, 64));
    p.setPen(Qt::NoPen);
    // Both radii come from the width, so the sun stays round in a frame that is not square: a
    // width of 220 gives 17.6 each way.
    p.drawEllipse(QPointF(frame.left() + frame.width() * 0.75, frame.top() + frame.height() * 0.25),
                  frame.width() * 0.08, frame.width() * 0.08);
    p.restore();
    p.setPen(QPen(QColor(60, 45, 30), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
}

// The program picture: two pictures laid over each other, the upper one translucent
// and turned a little, with the marks of two matching landmarks.
QPixmap programPicture()
{
    // A new QImage has undefined contents; the gradient below covers every pixel. The size equals
    // that of the ProgramIcon label, so the picture is not stretched there.
    QImage image(306, 322, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, image.height());
    background.setColorAt(0, QColor(252, 236, 214));
    background.setColorAt(1, QColor(214, 160, 110));
    p.fillRect(image.rect(), background);

    const QRectF base(28, 40, 220, 160);
    drawLandscape(p, base, QColor(150, 200, 235), QColor(80, 140, 70));
    p.save();
    // Moves the origin to the middle of the upper picture before turning: the centre of base is
    // (138, 120), plus (30, 50) gives (168, 170). The rectangle from -110, -80 lies evenly around
    // that point, so the picture turns about its own centre.
    p.translate(base.center() + QPointF(30, 50));
    p.rotate(-8);
    p.setOpacity(0.55);
    drawLandscape(p, QRectF(-110, -80, 220, 160), QColor(120, 170, 225), QColor(170, 110, 60));
    p.restore();

    p.setPen(QPen(QColor(200, 30, 30), 3));
    // Drawn after restore(), so the crosses are in plain image coordinates and fully opaque.
    for (const QPointF c : {QPointF(92, 118), QPointF(206, 150)}) {
        p.drawLine(c - QPointF(10, 0), c + QPointF(10, 0));
        p.drawLine(c - QPointF(0, 10), c + QPointF(0, 10));
    }

    p.setPen(QColor(70, 40, 20));
    QFont title =
        faceOf(QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"), 40);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(0, 250, image.width(), 50), Qt::AlignCenter, QStringLiteral("Motivo"));
    // Ends painting before the pixels are copied into the pixmap.
    p.end();
    return QPixmap::fromImage(image);
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Plain text: the web address comes from a setting and must not be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setGeometry(geometry);
    return label;
}

} // namespace

QString InsertYear(const QString &caption, int year)
{
    const qsizetype p = caption.indexOf(QLatin1String("XXXX"), 0, Qt::CaseSensitive);
    const QString digits = QString::number(year);
    if (p < 0)
        return digits + caption;
    return caption.left(p) + digits + caption.mid(p + 4);
}

QString WebSiteAddress()
{
    // The default applies only when the key is missing. A key stored with an empty value gives an
    // empty address, which WebSiteUrl then turns down.
    const auto settings = FormStorage::openSettings();
    return settings->value(QStringLiteral("TAboutBox/WebSite"), kDefaultWebSite).toString();
}

QUrl WebSiteUrl(const QString &address)
{
    // Strict mode rejects malformed input instead of repairing it. QUrl puts the scheme in lower
    // case, so "HTTP" passes the comparison too; a bare host name without a scheme is read as a
    // path, has no host and is refused.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(faceOf(QStringLiteral("MS Sans Serif"), QApplication::font().family(), 11));
    // Comes after setFont, since Label1 derives its bold face from the font it inherits from the
    // dialog.
    createControls();
    guarded([this] { FormCreate(this); });
}

void TAboutBox::createControls()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 649, 385);
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken); // lowered outside, raised inside
    // Without this the frame would not paint the window colour set in the palette below.
    Panel1->setAutoFillBackground(true);
    QPalette panel = Panel1->palette();
    panel.setColor(QPalette::Window, kPanelColor);
    panel.setColor(QPalette::WindowText, Qt::black);
    Panel1->setPalette(panel);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(16, 40, 306, 322);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(programPicture());

    ProductName =
        makeLabel(Panel1, "ProductName", QStringLiteral("Zelvano Motivo 1.0"), {8, 8, 406, 29});
    QFont headline =
        faceOf(QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"), 24);
    headline.setBold(true);
    ProductName->setFont(headline);

    Copyright =
        makeLabel(Panel1, "Copyright", QStringLiteral("\u00A9 XXXX Zelvano"), {336, 40, 208, 13});
    Comments = makeLabel(Panel1, "Comments",
                         QStringLiteral("Zelvano erreichen Sie per E-Mail unter "
                                        "info@zelvano.example."),
                         {336, 56, 257, 33});
    Comments->setWordWrap(true);

    Label1 =
        makeLabel(Panel1, "Label1", QStringLiteral("Zelvano \u2013 damit Bilder zusammenpassen."),
                  {336, 96, 283, 13});
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = makeLabel(Panel1, "Label2", QStringLiteral("Werkzeuge f\u00FCr den genauen Blick."),
                       {336, 112, 238, 13});
    Label3 = makeLabel(Panel1, "Label3",
                       QStringLiteral("Zelvano macht kleine, schnelle Programme rund um Fotos, "
                                      "Scans und Pl\u00E4ne: zum \u00DCberlagern, Ausrichten, "
                                      "Vergleichen und Drucken. Alle Programme finden Sie auf "
                                      "unserer Website:"),
                       {336, 128, 238, 121});
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Made after Label3, whose box reaches down to 249, so the button lies on top where the two
    // overlap from 240 on.
    BitBtnXP1 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), QString(), Panel1);
    BitBtnXP1->setObjectName(QStringLiteral("BitBtnXP1"));
    BitBtnXP1->setGeometry(336, 240, 169, 25);
    // An ampersand in the address is shown, not taken as a shortcut.
    BitBtnXP1->setText(WebSiteAddress().replace(QLatin1Char('&'), QLatin1String("&&")));
    // Push buttons in a dialog are auto-default otherwise, and Enter would open the web site while
    // this one has the focus instead of pressing OK.
    BitBtnXP1->setAutoDefault(false);
    connectHandler(BitBtnXP1, &QPushButton::clicked, this, &TAboutBox::BitBtnXP1Click);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Centred under the panel: 241 + 181 / 2 is about half of the client width of 664.
    BitBtn1->setGeometry(241, 404, 181, 37);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    BitBtnXP1->setToolTip(QStringLiteral("Die Website im Browser öffnen."));
    BitBtn1->setToolTip(QStringLiteral("Das Fenster schließen."));
    setTabOrder(BitBtnXP1, BitBtn1);
}

void TAboutBox::FormCreate(QObject *)
{
    // Meant to run once per dialog: a second run would find no "XXXX" and put the year in front of
    // the finished line.
    Copyright->setText(InsertYear(Copyright->text(), QDate::currentDate().year()));
}

void TAboutBox::BitBtnXP1Click(QObject *)
{
    // The button shows the address it opens. A failure to open (no web browser) is not
    // reported.
    const QString address = BitBtnXP1->text().replace(QLatin1String("&&"), QLatin1String("&"));
    const QUrl url = WebSiteUrl(address);
    // A refused address comes back as an empty, invalid QUrl, and the click then does nothing.
    if (url.isValid())
        QDesktopServices::openUrl(url);
}
