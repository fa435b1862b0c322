#pragma once

#include "gui/ui/Application.h"

#include <QTest>

// Runs a widget test inside the program's own application object, so that exceptions from event handlers
// take the same road as in the program.
#define MARLOBE_GUI_TEST_MAIN(TestClass)                                                                               \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        TApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
