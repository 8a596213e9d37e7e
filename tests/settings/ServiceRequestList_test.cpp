/*
 * Tests ServiceRequestList, the model that holds the signed-in user's service requests, against
 * the fake store from SettingsTestSupport. Each test adds documents with addRequest, calls load(),
 * and waits for loading() to go false before it reads rows(). store->queries grows by one for each
 * query a load sends, so a test can check both how many queries went out and what the last one
 * asked for. Holding and then releasing queries lets a test choose the order in which answers
 * arrive. The last test uses that order to check that only the newest load decides the rows and
 * the loading flag.
 */
#include "tests/settings/SettingsTestSupport.h"
#include "WexloBar/settings/ServiceRequestList.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

class ServiceRequestListTest : public SettingsTest
{
protected:
    // Fixed UTC times on one morning, so a larger minute means a newer requestedAt and the
    // expected order follows the argument; at(12) is 09:12 UTC.
    QDateTime at(int minute) const { return QDateTime(QDate(2025, 3, 1), QTime(9, minute), Qt::UTC); }

    QStringList names() const
    {
        QStringList list;
        for (const CustomRequest &request : requests.rows())
            list.append(request.serviceName);
        return list;
    }

    // True only if this load sent exactly one new query and loading() then went false within five
    // seconds; a load that sends nothing, such as one with nobody signed in, makes it false.
    bool loadAndWait()
    {
        const qsizetype before = store->queries.size();
        requests.load();
        return store->queries.size() == before + 1 && waitUntil([&] { return !requests.loading(); }, 5s);
    }

    ServiceRequestList requests;
    // Fatal mode stops the test at the first inconsistent model signal or row count, so the
    // in-place inserts and changes checked below must also be well formed.
    QAbstractItemModelTester tester{&requests, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ServiceRequestListTest, TheUsersTenNewestRequestsNewestFirstWithoutNamelessOnes)
{
    // Twelve requests at minutes 1 to 12: R9 has no name, R4 has a non-text status and R11 is
    // 'added'. The query's limit of 10 keeps R12 down to R3, and dropping the nameless R9 leaves
    // nine rows.
    for (int i = 1; i <= 12; ++i) {
        const QString id = QStringLiteral("R%1").arg(i);
        std::optional<QString> name = id;
        FieldValue status = FieldValue::text(QStringLiteral("pending"));
        if (i == 9)
            name.reset();
        if (i == 4)
            status = FieldValue::boolean(true);
        if (i == 11)
            status = FieldValue::text(QStringLiteral("added"));
        addRequest(id, user, name, status, at(i));
    }
    // These two are newer than every one of the user's requests, so only the deviceID filter keeps
    // them off the top of the list.
    addRequest(QStringLiteral("other"), QStringLiteral("device-2"), QStringLiteral("Other"), FieldValue::text(QStringLiteral("pending")), at(30));
    addRequest(QStringLiteral("signed-out"), QStringLiteral("unknown"), QStringLiteral("Unknown"), FieldValue::text(QStringLiteral("pending")), at(31));

    ASSERT_TRUE(loadAndWait());
    EXPECT_EQ(names(), QStringList({"R12", "R11", "R10", "R8", "R7", "R6", "R5", "R4", "R3"}));
    EXPECT_EQ(requests.count(), 9);
    // Row 1 is R11, whose text status passes through unchanged; row 7 is R4, whose boolean status
    // is read as pending.
    EXPECT_EQ(requests.rows().at(1).status, QStringLiteral("added"));
    EXPECT_EQ(requests.rows().at(7).id, QStringLiteral("R4"));
    EXPECT_EQ(requests.rows().at(7).status, QStringLiteral("pending"));

    const Query &asked = store->queries.last();
    EXPECT_EQ(asked.collection(), QStringLiteral("user_requests"));
    ASSERT_EQ(asked.filters().size(), 1);
    EXPECT_EQ(asked.filters().first().field, QStringLiteral("deviceID"));
    EXPECT_EQ(asked.filters().first().value, FieldValue::text(user));
    EXPECT_EQ(asked.orderField(), QStringLiteral("requestedAt"));
    EXPECT_EQ(asked.direction(), Query::Direction::descending);
    EXPECT_EQ(asked.limitCount(), 10);
}

TEST_F(ServiceRequestListTest, NobodySignedInAsksNothingAndChangesNothing)
{
    // A missing user id and an empty one both count as signed out: neither load queries the store
    // or emits loadingChanged.
    auth.userId.reset();
    QSignalSpy loading(&requests, &ServiceRequestList::loadingChanged);
    requests.load();
    auth.userId = QString();
    requests.load();
    // Lets any queued work run before the checks that nothing happened.
    spinEventLoop(20ms);
    EXPECT_TRUE(store->queries.isEmpty());
    EXPECT_FALSE(requests.loading());
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(requests.count(), 0);
}

TEST_F(ServiceRequestListTest, AReloadChangesRowsInPlaceAndAFailureEmptiesTheList)
{
    addRequest(QStringLiteral("a"), user, QStringLiteral("Alpha"), FieldValue::text(QStringLiteral("pending")), at(1));
    addRequest(QStringLiteral("b"), user, QStringLiteral("Beta"), FieldValue::text(QStringLiteral("pending")), at(2));
    ASSERT_TRUE(loadAndWait());
    ASSERT_EQ(names(), QStringList({"Beta", "Alpha"}));

    // The spies start after the first load, so they see only the reload, which must merge rows
    // instead of resetting the model.
    QSignalSpy resets(&requests, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&requests, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&requests, &QAbstractItemModel::dataChanged);
    addRequest(QStringLiteral("c"), user, QStringLiteral("Gamma"), FieldValue::text(QStringLiteral("pending")), at(3));
    // Gamma is new and Alpha's status changes, so the reload to Gamma, Beta, Alpha inserts one row
    // and changes the one at row 2.
    addRequest(QStringLiteral("a"), user, QStringLiteral("Alpha"), FieldValue::text(QStringLiteral("added")), at(1));
    // Holding the query keeps it unanswered, so loading() can be seen true before any answer
    // arrives.
    store->holdQueries = true;
    requests.load();
    EXPECT_TRUE(requests.loading()) << "a reload shows the spinner";
    store->releaseQueries();
    ASSERT_TRUE(waitUntil([&] { return !requests.loading(); }, 5s));
    EXPECT_EQ(names(), QStringList({"Gamma", "Beta", "Alpha"}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().value<QModelIndex>().row(), 2);

    store->holdQueries = false;
    // A failed reload empties the list by removing rows, still without a model reset.
    store->failQueries = true;
    ASSERT_TRUE(loadAndWait());
    EXPECT_EQ(requests.count(), 0);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(ServiceRequestListTest, TheNewestLoadStartedDecidesAndLoadingLastsUntilItAnswers)
{
    addRequest(QStringLiteral("a"), user, QStringLiteral("Alpha"), FieldValue::text(QStringLiteral("pending")), at(1));
    store->holdQueries = true;
    requests.load(); // query 0, older
    requests.load(); // query 1, newest
    ASSERT_EQ(store->queries.size(), 2);

    // Answering the newest query first ends the loading even though query 0 is still open.
    store->releaseQuery(1);
    ASSERT_TRUE(waitUntil([&] { return !requests.loading(); }, 5s));
    EXPECT_EQ(names(), QStringList{"Alpha"});

    // The older answer arrives late, and it is a failure: it must not empty the newer list.
    store->failQueries = true;
    store->releaseQuery(0);
    spinEventLoop(100ms);
    EXPECT_EQ(names(), QStringList{"Alpha"});
    EXPECT_FALSE(requests.loading());

    // Released oldest first: the older answer does not end the loading.
    store->failQueries = false;
    requests.load(); // query 2
    requests.load(); // query 3
    // The spy starts after loading is already true, so the single emission it expects is the final
    // change to false.
    QSignalSpy loading(&requests, &ServiceRequestList::loadingChanged);
    store->failQueries = true;
    // Query 2 is stale, so its failure leaves the list as it is too.
    store->releaseQuery(2);
    spinEventLoop(100ms);
    EXPECT_TRUE(requests.loading());
    EXPECT_EQ(names(), QStringList{"Alpha"});
    store->failQueries = false;
    store->releaseQuery(3);
    ASSERT_TRUE(waitUntil([&] { return !requests.loading(); }, 5s));
    EXPECT_EQ(names(), QStringList{"Alpha"});
    EXPECT_EQ(loading.count(), 1);
}

} // namespace
