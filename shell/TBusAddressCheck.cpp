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
    if (text.isEmpty()) {
        check.titleNumber = textNo(23);
        check.textNumber = textNo(728);
        return check;
    }
    if (!readAddress(text, number) || number < 0 || number > 247) {
        check.titleNumber = textNo(23);
        check.textNumber = textNo(107);
        return check;
    }
    if (number == 0) {
        check.accepted = true;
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
