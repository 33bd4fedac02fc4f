// The settings pages' copies as the facade's table declares them: each names
// an owner property of its own type, on the page keys that load and save it.
#include "facadetesting.h"

#include <cstring>

// Checks the static table of page copies against Qt's meta-object data, without loading or saving
// a page. The first test resolves each row to a facade property and to a property of the owner it
// names, then compares names and types. The second looks at the page bits and the reload flag.
// Both read shared static data and change none of it, so they need no order.
TEST(FacadePages, everyCopyMirrorsAnOwnerPropertyOfItsType)
{
    const QMetaObject &base = KAddNewFunctionBase::staticMetaObject;
    int checked = 0;
    for (const KAddNewFunctionBase::PageCopy &copy : KAddNewFunctionBase::pageCopies) {
        // A row counts from the class's own first property, so the offset skips the inherited
        // ones.
        const QMetaProperty property = base.property(base.propertyOffset() + copy.property);
        EXPECT_EQ(QByteArray(property.name()), QByteArray(copy.ownerProperty) + "T");
        EXPECT_NE(copy.pages, 0u) << property.name();
        EXPECT_FALSE(copy.pending) << property.name() << ": every page is offered whole";
        const QObject *owner = KAddNewFunctionBase::pageOwner(copy.owner);
        // The owner is dereferenced next, so a missing one ends the test here.
        ASSERT_NE(owner, nullptr) << copy.owner;
        const int index = owner->metaObject()->indexOfProperty(copy.ownerProperty);
        ASSERT_GE(index, 0) << copy.owner << "::" << copy.ownerProperty;
        EXPECT_EQ(owner->metaObject()->property(index).userType(), property.userType())
            << property.name() << " copies " << copy.owner << "::" << copy.ownerProperty;
        ++checked;
    }
    // Without this an empty table would pass, as the loop would check nothing.
    EXPECT_GT(checked, 200);
}

TEST(FacadePages, sharedPositionsBelongToBothTablePagesAndOnlyTheOffsetsSkipTheReload)
{
    const QMetaObject &base = KAddNewFunctionBase::staticMetaObject;
    // Turns a page key into its mask bit; an unknown key fails the test and yields 0.
    auto bit = [](const char *key) {
        for (int i = 0; i < KAddNewFunctionBase::pageCount; ++i)
            if (std::strcmp(KAddNewFunctionBase::pageKeys[i], key) == 0)
                return 1u << i;
        ADD_FAILURE() << key;
        return 0u;
    };
    QStringList shared, skipped;
    for (const KAddNewFunctionBase::PageCopy &copy : KAddNewFunctionBase::pageCopies) {
        const QString name = QLatin1String(base.property(base.propertyOffset() + copy.property).name());
        // For the other rows, n & (n - 1) drops the lowest set bit: 4 & 3 is 0, but 6 & 5 leaves
        // 4, a second page.
        if (copy.pages == (bit("dualPlatforms") | bit("cutRange")))
            shared << name;
        else
            EXPECT_EQ(copy.pages & (copy.pages - 1), 0u) << qPrintable(name) << " is on one page only";
        if (!copy.fullReload)
            skipped << name;
    }
    EXPECT_EQ(shared,
              (QStringList {"double_loadPosX1T", "double_unloadPosX1T", "double_loadPosX2T",
                            "double_unloadPosX2T", "double_loadPosY1T", "double_unloadPosY1T",
                            "double_loadPosY2T", "double_unloadPosY2T"}));
    EXPECT_EQ(skipped, (QStringList {"galvanometerOffsetXT", "galvanometerOffsetYT"}));
}
