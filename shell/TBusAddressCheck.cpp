#include "TBusAddressCheck.h"

namespace {

bool readAddress(const QString& text, int& number)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < -2147483648LL || v > 2147483647LL)
        return false;
    number = static_cast<int>(v);
    return true;
}

} // namespace

TBusAddressCheck checkBusAddress(const QString& text, const QList<TGridAddress>& rows)
{
    TBusAddressCheck check;
    int number = 0;
    // An entry that is missing or out of range carries the header every refused entry carries.
    if (text.isEmpty()) {
        check.titleNumber = kRefusedEntryHeader;
        check.textNumber = textNo(728);
        return check;
    }
    // 0 is the broadcast address: every instrument on the line takes a write to it and none answers,
    // so an instrument moved there could no longer be polled or found by a search.
    if (!readAddress(text, number) || number < 1 || number > 247) {
        check.titleNumber = kRefusedEntryHeader;
        check.textNumber = kBusAddressRangeText;
        return check;
    }
    for (const TGridAddress& row : rows) {
        int used = 0;
        if (readAddress(row.address, used) && used == number) {
            check.titleNumber = textNo(518);
            check.textNumber = textNo(729);
            check.textSuffix = QStringLiteral(" SN: ") + row.serialNumber;
            return check;
        }
    }
    check.accepted = true;
    return check;
}
