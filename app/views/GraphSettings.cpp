// The curve settings the channels carry: defaults, the active curves, colours, symbols and
// axis limits.

#include "Graph.h"
#include "GraphParts.h"

#include <QLocale>

using namespace graphgeo;
using namespace graphdetail;

// ---- Curve settings ------------------------------------------------------------------------

void TGraph::AssignDevice(TDevice *NewDevice)
{
    Device = NewDevice;
    // The cached curves come from the previous device's channels, so they are dropped even when
    // the new device is null.
    m_cache.reset();
    if (Device) {
        const int n = Device->GetChannelCount();
        int active = 0;
        // Channel 0 is passed over here and in every other channel loop of these settings, so
        // curve numbering starts at channel 1.
        for (int i = 1; i < n; ++i) {
            TDLSpHead *channel = Device->GetChannel(i);
            if (!channel || channel->GetChannelType() != 1)
                continue;
            // Index 0 counts as not set yet, and the formula never yields it: channel 15 gets 15,
            // channel 16 wraps to 1. A colour already chosen is kept. Symbols below work alike
            // with a cycle of six, so channel 7 gets symbol 1 again.
            if (channel->GetColorIndex() == 0)
                channel->SetColorIndex(((i - 1) % 15) + 1);
            if (channel->GetSymbol() == 0)
                channel->SetSymbol(((i - 1) % 6) + 1);
            if (channel->Active)
                ++active;
        }
        // A device that arrives with a selection keeps it; only one with no active curve gets its
        // first six type 1 channels switched on, or fewer if it has fewer.
        if (active == 0) {
            for (int i = 1; i < n && active < 6; ++i) {
                TDLSpHead *channel = Device->GetChannel(i);
                if (channel && channel->GetChannelType() == 1) {
                    channel->Active = true;
                    ++active;
                }
            }
        }
    }
    AutoScale();
    FrameRect = { 0, 0, PageWidth, PageHeight };
    CursorOn = false;
    CursorRow = 0;
    LastCursorRow = -1;
    GridOn = Grid;
}

QString TGraph::CurveName(const TDLSpHead &Channel)
{
    const QString tail = Channel.GetKindName() + QLatin1Char(' ') + Channel.GetUnitName();
    // Without an alias the name starts at the kind, with no leading blank.
    if (Channel.GetAlias().isEmpty())
        return tail;
    return fromCp1252(Channel.GetAlias()) + QLatin1Char(' ') + tail;
}

void TGraph::GetActiveCurveNames(QStringList &List) const
{
    if (!Device)
        return;
    for (int i = 1; i < ColumnCount; ++i) {
        const TDLSpHead *channel = Device->GetChannel(i);
        if (isActiveCurve(channel))
            List.append(CurveName(*channel));
    }
}

void TGraph::GetCurveList(QStringList &Names, QStringList &Flags) const
{
    if (!Device)
        return;
    for (int i = 1; i < ColumnCount; ++i) {
        const TDLSpHead *channel = Device->GetChannel(i);
        if (!channel || channel->GetChannelType() != 1)
            continue;
        // Both lists grow in the same step, so entry k of each is the same curve. SetActiveCurves
        // counts channels by the same test and relies on this order.
        Names.append(CurveName(*channel));
        Flags.append(channel->Active ? QStringLiteral("T") : QStringLiteral("F"));
    }
}

void TGraph::SetActiveCurves(const QStringList &Flags)
{
    if (!Device)
        return;
    int k = 0;
    for (int i = 1; i < ColumnCount; ++i) {
        TDLSpHead *channel = Device->GetChannel(i);
        if (!channel || channel->GetChannelType() != 1)
            continue;
        // Skipped channels use up no flag, and curves past the end of the list are switched off:
        // T, F for three curves leaves only the first active.
        channel->Active = k < Flags.size() && Flags.at(k) == QLatin1String("T");
        ++k;
    }
    Device->Modified = true;
    m_cache.reset();
}

TDLSpHead *TGraph::activeCurve(int K) const
{
    if (!Device || K < 0)
        return nullptr;
    int count = 0;
    for (int i = 1; i < ColumnCount; ++i) {
        TDLSpHead *channel = Device->GetChannel(i);
        // The count rises only for active curves, so K = 2 gives the third active one. The same K
        // can mean another channel once the selection changes.
        if (isActiveCurve(channel) && ++count == K + 1)
            return channel;
    }
    return nullptr;
}

void TGraph::GetCurveParams(int K, int &Color, int &LineTyp, int &ScaleMode, int &SymbolTyp,
    int &LineWidth, QString &ScaleMin, QString &ScaleMax) const
{
    const TDLSpHead *channel = activeCurve(K);
    // Without such a curve the caller's variables keep their values.
    if (!channel)
        return;
    // Callers count colours from 0, the channel from 1; SetCurveParams adds the one back.
    Color = channel->GetColorIndex() - 1;
    LineTyp = channel->GetPenStyle();
    ScaleMode = channel->ScaleMode;
    SymbolTyp = channel->GetSymbol();
    LineWidth = channel->GetLineWidth();
    // The curve's own decimals: a scaled curve's limits keep their digits on the way back.
    ScaleMin = fixedText(channel->AxisMin, curveDecimals(*channel));
    ScaleMax = fixedText(channel->AxisMax, curveDecimals(*channel));
}

void TGraph::SetCurveParams(int K, int Color, int LineTyp, int ScaleMode, int SymbolTyp,
    int LineWidth, const QString &ScaleMin, const QString &ScaleMax)
{
    TDLSpHead *channel = activeCurve(K);
    if (!channel)
        return;
    const qint32 oldColorWidth = channel->GetColorWidth();
    const qint32 oldStyleSymbol = channel->GetStyleSymbol();
    const int oldMode = channel->ScaleMode;
    const double oldMin = channel->AxisMin;
    const double oldMax = channel->AxisMax;

    channel->SetColorIndex(Color + 1);
    channel->SetPenStyle(LineTyp);
    channel->ScaleMode = ScaleMode;
    channel->SetSymbol(SymbolTyp);
    channel->SetLineWidth(LineWidth);

    const int decimals = curveDecimals(*channel);
    auto limit = [&](const QString &text, double present) {
        // A text as it was handed out stands for the exact limit, not its rounded digits.
        if (text == fixedText(present, decimals))
            return present;
        QLocale locale;
        // Where the comma groups digits, 1,234 is refused instead of read as 1234, and the present
        // limit stays.
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double v = locale.toDouble(text.trimmed(), &ok);
        // The parser also accepts texts for infinity and NaN, which cannot bound an axis.
        return ok && std::isfinite(v) ? v : present;
    };
    double lo = limit(ScaleMin, oldMin);
    double hi = limit(ScaleMax, oldMax);
    if (lo > hi)
        std::swap(lo, hi);
    WidenEqual(lo, hi);
    channel->SetAxisRange(lo, hi);

    if (ScaleMode != oldMode)
        AutoScale();
    m_cache.reset();

    // Only manual limits are stored with the file; everything else here always is.
    const bool rangeStored
        = channel->ScaleMode == 2 && (channel->AxisMin != oldMin || channel->AxisMax != oldMax);
    // The limits are read back from the channel after any AutoScale, not taken from lo and hi. New
    // limits alone in a mode other than 2 leave Modified as it was.
    if (channel->GetColorWidth() != oldColorWidth || channel->GetStyleSymbol() != oldStyleSymbol
        || channel->ScaleMode != oldMode || rangeStored)
        Device->Modified = true;
}
