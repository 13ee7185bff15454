/*
 * Gives each test a fresh database that is the working one and has a document open on it. SetUp
 * loads the plug-in first, then clears process-wide state such as the UCS, variables, command line
 * and posted messages, so no test sees another's leftovers. TearDown goes back in reverse order.
 */
#pragma once
#include <gtest/gtest.h>

#include "HostPlugin/OrvelIllustrationEditor.h"

#include <memory>

// A working database with an open document and the canvas class registered.
class HostPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ktrxEntryPoint(1, nullptr), 0);
        db = std::make_unique<KtDbDatabase>();
        ktdbSetHostApplicationServices(&services);
        services.setWorkingDatabase(db.get());
        ktDocManagerPtr()->testOpenDocument(db.get());
        ktedSetCurrentUCS(KtGeMatrix3d());
        ktedTestClearVars();
        ktedTestTakeCommandLine();
        ktedTestTakePostedMessages();
    }
    void TearDown() override
    {
        ktDocManagerPtr()->testCloseDocument(db.get());
        services.setWorkingDatabase(nullptr);
        // Destroyed before the plug-in is unloaded, since it may still hold canvases.
        db.reset();
        ktrxEntryPoint(2, nullptr);
    }
    // A canvas of w by h at o in model space.
    KtDbObjectId addCanvas(KtGePoint3d o, double w, double h, int px = 1, int py = 1, bool lock = true)
    {
        auto* c = new ZKPWOrvelIllustrationEditor;
        c->setOrientation(o, KtGeVector3d(w, 0, 0), KtGeVector3d(0, h, 0));
        c->setImageSize(px, py);
        c->setIsLockRation(lock);
        KtDbObjectId id;
        EXPECT_EQ(db->appendToModelSpace(c, id), Ostd::eOk);
        // The database keeps the canvas; callers open it again by id.
        return id;
    }
    KtDbHostApplicationServices services;
    std::unique_ptr<KtDbDatabase> db;
};
