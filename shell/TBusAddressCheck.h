#pragma once
// The check of a new bus address before the bus address dialog accepts it: present, within 1 to
// 247 (0 is the broadcast address), and not the address of an instrument listed in the device grid.

#include "SLanguageManager.h"

#include <QList>
#include <QString>

// Language texts: the bus address dialog's title, the header of a refused entry, and the allowed
// range of an address.
constexpr TTextNo kBusAddressDialogTitle = textNo(80);
constexpr TTextNo kRefusedEntryHeader = textNo(23);
constexpr TTextNo kBusAddressRangeText = textNo(1161);

struct TBusAddressCheck {
    bool accepted = false;
    TTextNo titleNumber; // language texts of the balloon when refused
    TTextNo textNumber;
    QString textSuffix; // " SN: " and the serial number of the row that uses the address
};

// One device grid row as the check sees it: column 1 (the address) and column 2 (the serial number).
struct TGridAddress {
    QString address;
    QString serialNumber;
};

// Addresses are compared as numbers, so that "05" and "5" are one address; a row whose address
// is no number ("AP") uses none.
TBusAddressCheck checkBusAddress(const QString& text, const QList<TGridAddress>& rows);
