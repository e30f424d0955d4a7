/*
 * Compares the byte-exact XML that OrientationXml::build writes: the fixed attribute order, one
 * item per orientation entry, and sizes printed as "%f" with six decimals and a decimal point
 * whatever the process locale.
 */
#include "OrientationXml.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(OrientationXml, AttributesInOrderWithFixedPointSizes)
{
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<orientation start=\"0\" end=\"20345\" normal=\"80\" type=\"0\" width=\"728.000000\" height=\"1280.000000\">"
        "<item time=\"0\" ori=\"80\"/><item time=\"1500\" ori=\"5\"/><item time=\"4021\" ori=\"48\"/><item time=\"9000\" ori=\"3\"/>"
        "</orientation>\n";
    EXPECT_EQ(OrientationXml::build(20345, QSizeF(728, 1280), {{0, 80}, {1500, 5}, {4021, 48}, {9000, 3}}), expected);
}

TEST(OrientationXml, OneItemWithoutChangesAndCLocaleNumbers)
{
    // A decimal comma locale must not leak into "%f".
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const QByteArray xml = OrientationXml::build(8000, QSizeF(540.5, 960), {{0, 80}});
    // The locale is set back to "C" only when the switch happened.
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<orientation start=\"0\" end=\"8000\" normal=\"80\" type=\"0\" width=\"540.500000\" height=\"960.000000\">"
              "<item time=\"0\" ori=\"80\"/></orientation>\n");
}

} // namespace
