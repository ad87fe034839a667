#pragma once

#include <halvorn/app/store/database.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace halvorn::test {

// A fresh database in its own folder.
struct StoreFixture : ::testing::Test {
    testkit::TempDir dir;
    std::unique_ptr<Db> db = open_app_db(dir.path()).value();

    // Runs statements straight on the connection, for setting up odd stored states.
    void exec(std::string const& sql)
    {
        auto guard = lock_db(*db).value();
        auto ran = guard->execute_batch(sql.c_str());
        ASSERT_TRUE(ran.has_value()) << ran.error();
    }

    // The first column of every row, joined with ",".
    std::string query(std::string const& sql)
    {
        auto guard = lock_db(*db).value();
        auto statement = Statement::prepare(*guard, sql).value();
        std::string out;
        while (statement.step().value()) {
            if (!out.empty())
                out += ",";
            out += statement.column_text(0).value();
        }
        return out;
    }

    void poison()
    {
        try {
            auto guard = lock_db(*db).value();
            throw 1;
        } catch (int) {
        }
    }
};

}
