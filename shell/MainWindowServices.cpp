/*
 * Holds the one service table, built empty on the first call and shared by reference.
 */
#include "MainWindowServices.h"

TMainWindowServices& mainWindowServices()
{
    static TMainWindowServices services;
    return services;
}
