#include "TIDTransformer.h"

// Lookups in the fixed id rows. They read constant data only, so any thread may call them at any
// time, even during static initialisation.

enumOrderID TIDTransformer::FindOrderID(const QString &name, bool *found)
{
    // A name that has more than one row keeps the id of its last row, as in the catalogue itself.
    const QByteArray utf8 = name.toUtf8();
    for (int i = OrderIDRowCount - 1; i >= 0; --i) {
        if (utf8 == OrderIDRows[i].Name) {
            if (found)
                *found = true;
            return OrderIDRows[i].ID;
        }
    }
    if (found)
        *found = false;
    return OID_SensorTestMode;
}

QStringList TIDTransformer::NamesOfOrderID(int id)
{
    QStringList names;
    for (int i = 0; i < OrderIDRowCount; ++i) {
        if (OrderIDRows[i].ID == id) {
            const QString name = QString::fromUtf8(OrderIDRows[i].Name);
            if (!names.contains(name))
                names.append(name);
        }
    }
    return names;
}
