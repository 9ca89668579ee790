#include <gtest/gtest.h>

#include "platform/xml_document.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    vormlift::InitializeXmlComponent();  // as the program does at start-up
    return RUN_ALL_TESTS();
}
