// Environment: tolerances, binomial table, hooks, clean-up list, ticks,
// pointer-to-id map, sub-structure lists and heap sorts.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

TEST(NuxEnvTolerances, ValuesAreTheDerivedDoubles) {
    nux_init();
    // The first four are powers of two and therefore exact: 2^-52, its square 2^-104, ten times
    // it, and its square root 2^-26.
    EXPECT_EQ(bits(NUX_tol_mach), bits(2.220446049250313e-16));
    EXPECT_EQ(bits(NUX_tol_mach2), bits(4.930380657631324e-32));
    EXPECT_EQ(bits(NUX_tol_mach10), bits(2.220446049250313e-15));
    EXPECT_EQ(bits(NUX_tol_machsqrt), bits(1.4901161193847656e-08));
    EXPECT_EQ(bits(NUX_tol_dist), bits(1e-6));
    EXPECT_EQ(bits(NUX_tol_dist2), bits(1e-12));
    EXPECT_EQ(bits(NUX_tol_knot), bits(1e-10));
    EXPECT_EQ(bits(NUX_tol_knot2), bits(1.0000000000000001e-20));
    EXPECT_EQ(bits(NUX_tol_cfit), bits(0.01));
    // Ten times the distance tolerance in double arithmetic, not 1e-5.
    EXPECT_EQ(bits(NUX_tol_dist10), bits(9.999999999999999e-06));
    EXPECT_NE(NUX_tol_dist10, 1e-5);
    // The bound is absolute: doubles near 7.6e-05 lie about 1.4e-20 apart, so 1e-18 still leaves
    // room for some 70 steps of rounding. The next line ties the two values to one angle, as a
    // squared cosine and a squared sine add up to 1.
    EXPECT_NEAR(NUX_tol_ortho2, 7.615242180438042e-05, 1e-18);
    EXPECT_NEAR(NUX_tol_parall * NUX_tol_parall + NUX_tol_ortho2, 1.0, 1e-15);
}

TEST(NuxEnvBinomial, RowsArePascalsTriangle) {
    nux_init();
    const double row4[] = {1, 4, 6, 4, 1};
    for (int k = 0; k <= 4; ++k)
        EXPECT_EQ(NUX_binom[4][k], row4[k]);
    // Row 65 holds 66 entries: both ends are 1 and the row is symmetric.
    EXPECT_EQ(NUX_binom[65][0], 1.0);
    EXPECT_EQ(NUX_binom[65][65], 1.0);
    EXPECT_EQ(NUX_binom[65][1], 65.0);
    EXPECT_EQ(NUX_binom[65][64], 65.0);
    // Rows are packed back to back in one block.
    EXPECT_EQ(NUX_binom[65] - NUX_binom[64], 65);
    // The middle entry of row 52 is below 2^53, so it is a whole number a double holds exactly and
    // == is the right test.
    EXPECT_EQ(NUX_binom[52][26], 495918532948104.0);
}

int error_calls = 0;
// Hooks are plain function pointers and cannot capture anything, so what they see goes into
// variables at namespace scope. The -7 tells this hook from the default one, which stores the
// routine number.
void count_error(int, int, int, int, int *status) {
    ++error_calls;
    if (status)
        *status = -7;
}

TEST(NuxEnvHooks, SecondInitKeepsInstalledHooks) {
    nux_init();
    nux_error_init_func(count_error);
    EXPECT_EQ(nux_init(), 0);
    EXPECT_EQ(nux_error, count_error);
    int status = 0;
    // Had the second nux_init put the default hook back, status would become 12, the routine
    // number.
    nux_error(12, 1, NUX_ERR_DEGENERATE, 2, &status);
    EXPECT_EQ(status, -7);
    // The hook is shared by the whole process. Installing null brings the default back, so later
    // tests do not report into count_error.
    EXPECT_EQ(nux_error_init_func(nullptr), nullptr);
    EXPECT_EQ(nux_error, nux_error_default);
}

TEST(NuxEnvHooks, DefaultErrorStoresRoutine) {
    struct Case {
        int routine;
        // Routine 0 is stored as 1, because a status of 0 would look like no error at all. Other
        // numbers, negative ones included, pass through unchanged.
        int expected;
    } cases[] = {{0, 1}, {1349, 1349}, {-3, -3}};
    for (const Case &c : cases) {
        int status = 0;
        nux_error_default(c.routine, 2, 904, 2, &status);
        EXPECT_EQ(status, c.expected) << c.routine;
    }
    nux_error_default(5, 1, 904, 2, nullptr); // no status: nothing to write
}

int alloc_calls = 0;
// Takes its blocks from the default hook, so the default release function can be paired with it.
void *counting_alloc(int bytes) {
    ++alloc_calls;
    return nux_al_mem_default(bytes);
}

TEST(NuxEnvHooks, MemoryInstallerNeedsBothFunctions) {
    nux_mem_init_func(counting_alloc, nux_dal_mem_default);
    EXPECT_EQ(nux_al_mem, counting_alloc);
    alloc_calls = 0;
    // A typed allocation makes one call to the installed hook for the whole array, not one for
    // each double.
    double *d = nux_al_dbl(3);
    EXPECT_EQ(alloc_calls, 1);
    nux_dal_dbl(&d, 3);
    EXPECT_EQ(d, nullptr);
    // Zero doubles: null, and the hook is not called.
    EXPECT_EQ(nux_al_dbl(0), nullptr);
    EXPECT_EQ(alloc_calls, 1);
    // With one function missing, the one that was given is dropped too and both defaults return.
    // Allocation and release therefore stay a matching pair.
    nux_mem_init_func(counting_alloc, nullptr);
    EXPECT_EQ(nux_al_mem, nux_al_mem_default);
    EXPECT_EQ(nux_dal_mem, nux_dal_mem_default);
}

TEST(NuxEnvHooksDeathTest, DefaultAllocationFailsLoudly) {
    // Under the user-mode emulator of the 32-bit tests the program cannot be
    // started again; the emulated run forks instead.
    const char* emulator = std::getenv("KR_TEST_EMULATOR");
    // The threadsafe style starts the test program again for each death test. It is chosen when
    // the variable is unset or empty.
    if (!emulator || !*emulator)
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(nux_al_mem_default(-1), "cannot allocate");
    // INT_MAX / 4 doubles need 4294967288 bytes, more than the int byte count of the hook can
    // hold. The call has to stop the program rather than pass on a wrapped size.
    EXPECT_DEATH(nux_al_dbl(INT_MAX / 4), "cannot allocate");
}

// A request for 0 bytes still yields a real block that has to be released, unlike nux_al_dbl(0),
// which returns null without asking the hook.
TEST(NuxEnvHooks, DefaultAllocationNeverReturnsNull) {
    void *p = nux_al_mem_default(0);
    ASSERT_NE(p, nullptr);
    nux_dal_mem_default(&p, 0);
    EXPECT_EQ(p, nullptr);
    nux_dal_mem_default(&p, 0); // null block: nothing happens
}

TEST(NuxEnvHooks, AllocaListReleasesEverything) {
    void *list = nullptr;
    for (int i = 1; i <= 5; ++i) {
        // Each call adds its block to the chain that starts at list, so the caller keeps one
        // pointer for all five. The chain has to start as null.
        char *block = static_cast<char *>(nux_alloca(&list, 100 * i));
        ASSERT_NE(block, nullptr);
        // Writing every requested byte, 100 up to 500, lets a memory checker notice a block that
        // is too short.
        std::memset(block, i, static_cast<size_t>(100 * i));
    }
    EXPECT_NE(list, nullptr);
    nux_alloca_end(&list);
    EXPECT_EQ(list, nullptr);
    // Ending a chain that is already empty is allowed and does nothing.
    nux_alloca_end(&list);
}

int lock_calls = 0;
void counting_lock(void *) { ++lock_calls; }

TEST(NuxEnvHooks, LockInstallerClearsBothWithoutLock) {
    EXPECT_EQ(nux_lock_init_func(counting_lock, counting_lock), counting_lock);
    EXPECT_EQ(nux_lock, counting_lock);
    // The unlock function is given but the lock is null, so both are cleared: an unlock must not
    // run without the lock before it.
    EXPECT_EQ(nux_lock_init_func(nullptr, counting_lock), nullptr);
    EXPECT_EQ(nux_lock, nullptr);
    EXPECT_EQ(nux_unlock, nullptr);
    // The lock hooks are global as well, so the pair that does nothing goes back in for later
    // tests.
    nux_lock_init_func(nux_lock_noop, nux_lock_noop);
}

int abort_answer = 0;
int abort_func() { return abort_answer; }

TEST(NuxEnvHooks, AbortCheckAsksInstalledFunction) {
    // With no function installed the answer is 0, meaning carry on. Once one is installed, its
    // value is handed through unchanged, here 3.
    EXPECT_EQ(nux_check_abort(), 0);
    nux_check_abort_func = abort_func;
    abort_answer = 3;
    EXPECT_EQ(nux_check_abort(), 3);
    nux_check_abort_func = nullptr;
}

std::vector<int> cleanup_order;
void cleanup_a() { cleanup_order.push_back(1); }
void cleanup_b() { cleanup_order.push_back(2); }
// Registers another callback while nux_cleanup is walking the list, the case in which the list
// changes during its own run.
void cleanup_reregister() {
    cleanup_order.push_back(3);
    nux_ws_log(cleanup_a);
}

TEST(NuxEnvCleanup, RunsInRegistrationOrderAndEmpties) {
    // Runs whatever was registered before this test, so that the order recorded below holds only
    // its own callbacks.
    nux_cleanup();
    cleanup_order.clear();
    nux_ws_log(cleanup_b);
    nux_ws_log(cleanup_a);
    nux_ws_log(cleanup_reregister);
    EXPECT_EQ(nux_cleanup(), 0);
    // Had the callback registered during the run been called in the same run, a second 1 would
    // follow the 3.
    EXPECT_EQ(cleanup_order, (std::vector<int>{2, 1, 3}));
    // A callback that registered during the run is kept for the next one.
    cleanup_order.clear();
    nux_cleanup();
    EXPECT_EQ(cleanup_order, (std::vector<int>{1}));
    cleanup_order.clear();
    nux_cleanup();
    EXPECT_TRUE(cleanup_order.empty());
}

std::vector<std::pair<int, int>> ticks_seen;
// The step count at which record_tick asks for a stop. Counts start at 0, so -1 never matches.
int tick_stop_at = -1;
int record_tick(int done, int total) {
    ticks_seen.emplace_back(done, total);
    return done == tick_stop_at ? 1 : 0;
}

TEST(NuxEnvTicks, RunStopAndEnd) {
    nux_register_tick_function(nullptr);
    ticks_seen.clear();
    EXPECT_EQ(nux_tick(5), 1); // nothing running, no function called
    EXPECT_TRUE(ticks_seen.empty());

    nux_register_tick_function(record_tick);
    tick_stop_at = 3;
    // Op 0 is refused with -1 and without a report: the expected list below has a single {0, 10},
    // which comes from starting op 7.
    EXPECT_EQ(nux_tick_start(0, 10), -1);
    EXPECT_EQ(nux_tick_start(7, 10), 0);
    EXPECT_EQ(nux_tick(7), 1);
    EXPECT_EQ(nux_tick(8), 1); // another op: reported, not counted
    EXPECT_EQ(nux_tick(7), 1);
    EXPECT_EQ(nux_tick(7), 0); // third step: abort requested, op ended
    // Start reports 0 of 10, and the first step of op 7 reports 1. The tick of op 8 repeats 1,
    // then op 7 goes on to 2 and 3. At 3 record_tick returns 1, so that tick returns 0.
    const std::vector<std::pair<int, int>> expected{{0, 10}, {1, 10}, {1, 10}, {2, 10}, {3, 10}};
    EXPECT_EQ(ticks_seen, expected);
    ticks_seen.clear();
    // Op 7 was already ended by the abort, so ending it again returns its number and reports
    // nothing. For an op that still runs, as op 4 below, the result is 0 and a final (0, 0) is
    // reported.
    EXPECT_EQ(nux_tick_end(7), 7);
    EXPECT_TRUE(ticks_seen.empty());

    // Starting while one runs leaves none running.
    tick_stop_at = -1;
    EXPECT_EQ(nux_tick_start(1, 4), 0);
    EXPECT_EQ(nux_tick_start(2, 4), 0);
    ticks_seen.clear();
    EXPECT_EQ(nux_tick(1), 1);
    EXPECT_TRUE(ticks_seen.empty());

    EXPECT_EQ(nux_tick_start(4, 2), 0);
    EXPECT_EQ(nux_tick_end(4), 0);
    EXPECT_EQ(ticks_seen.back(), std::make_pair(0, 0));
    nux_register_tick_function(nullptr);
}

TEST(NuxEnvPtrMap, GeneratedIdsAreHighAndLookUp) {
    int a = 1, b = 2;
    const int ia = nux_ptr_to_int_generate_id(&a);
    const int ib = nux_ptr_to_int_generate_id(&b);
    // 1073741824 is 2^30. Generated ids start there or above and rise by one, so a small number
    // such as 12 finds nothing.
    EXPECT_GE(ia, 1073741824);
    EXPECT_EQ(ib, ia + 1);
    EXPECT_EQ(nux_ptr_to_int_lookup_id(ia), &a);
    EXPECT_EQ(nux_ptr_to_int_lookup_id(ib), &b);
    EXPECT_EQ(nux_ptr_to_int_lookup_id(12), nullptr);
    EXPECT_EQ(nux_ptr_to_int_lookup_id(ib + 100), nullptr);
}

TEST(NuxEnvSubStr, AddGetRemoveClear) {
    NUX_SUB_STR *head = nullptr;
    void *d1 = nux_al_mem(40);
    // A result of 1 means the list took the data over. After a 0 the caller still owns it, which
    // is why d2 can be offered again below.
    EXPECT_EQ(nux_sub_str_add(&head, d1, 33, 40, 1), 1);
    EXPECT_EQ(nux_sub_str_get(&head, 33), d1);
    EXPECT_EQ(nux_sub_str_get(&head, 34), nullptr);

    // Mode 1 keeps an existing entry of the kind.
    void *d2 = nux_al_mem(40);
    NUX_SUB_STR *before = head;
    EXPECT_EQ(nux_sub_str_add(&head, d2, 33, 40, 1), 0);
    EXPECT_EQ(head, before);
    EXPECT_EQ(nux_sub_str_get(&head, 33), d1);

    // Mode 2 releases the old data; the emptied entry stays behind.
    EXPECT_EQ(nux_sub_str_add(&head, d2, 33, 40, 2), 1);
    EXPECT_EQ(nux_sub_str_get(&head, 33), d2);
    // The new entry goes in front, so the old one, whose data d1 was released, is now second and
    // holds null.
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->data, nullptr);

    // Modes 3 and above always push.
    void *d3 = nux_al_mem(16);
    EXPECT_EQ(nux_sub_str_add(&head, d3, 35, 16, 3), 1);
    // Removing hands the data back without releasing it, so the test has to free d3 itself.
    EXPECT_EQ(nux_sub_str_rem(&head, 35), d3);
    EXPECT_EQ(nux_sub_str_get(&head, 35), nullptr);
    EXPECT_EQ(nux_sub_str_rem(&head, 35), nullptr);
    nux_dal_mem(&d3, 16);

    nux_sub_str_clr(&head); // releases d2 by kind, and the entries
    EXPECT_EQ(head, nullptr);
}

TEST(NuxEnvHeapSort, SortsAscending) {
    // Covers the empty array, a single element, repeated values, a fully reversed order and
    // negative numbers.
    const std::vector<std::vector<double>> cases = {
        {}, {1}, {2, 1}, {3, 1, 2}, {5, 5, 1, 5, 0}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {-1, 4, -7, 0, 4, 2, 2}};
    for (auto c : cases) {
        auto expected = c;
        std::sort(expected.begin(), expected.end());
        nux_heap_sort_d(c.data(), static_cast<int>(c.size()));
        EXPECT_EQ(c, expected);
        // The integer sort gets the sorted values backwards, so {3, 1, 2} becomes 3, 2, 1. The
        // keys are whole numbers, so the cast loses nothing.
        std::vector<int> ints(c.size());
        for (size_t i = 0; i < c.size(); ++i)
            ints[i] = static_cast<int>(expected[c.size() - 1 - i]);
        nux_heap_sort_i(ints.data(), static_cast<int>(ints.size()));
        EXPECT_TRUE(std::is_sorted(ints.begin(), ints.end()));
    }
}

TEST(NuxEnvHeapSort, IndexSortsLeaveKeys) {
    const double keys[] = {3, 1, 2};
    int index[3];
    nux_heap_sort_dk(keys, index, 3);
    // The index array lists positions in ascending order of key: the smallest key, 1, is at
    // position 1, then 2 at position 2 and 3 at position 0. The sort fills the array itself.
    EXPECT_EQ(index[0], 1);
    EXPECT_EQ(index[1], 2);
    EXPECT_EQ(index[2], 0);
    EXPECT_EQ(keys[0], 3);
    const int ikeys[] = {10, -2, 7, 7, 0};
    int iidx[5];
    nux_heap_sort_ik(ikeys, iidx, 5);
    // The key 7 appears at positions 2 and 3, and heap sort promises no order between equal keys.
    // The check therefore looks at neighbouring keys instead of exact indices.
    for (int i = 1; i < 5; ++i)
        EXPECT_LE(ikeys[iidx[i - 1]], ikeys[iidx[i]]);
}

std::vector<int> items;
// The callback sorts pass only positions and never see the elements, so any container can be
// sorted through a swap and a strict greater test on the same data.
void swap_items(int i, int j) { std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]); }
int greater_items(int i, int j) { return items[static_cast<size_t>(i)] > items[static_cast<size_t>(j)]; }
// The same pair for the form with a user pointer: the vector arrives through u instead of a
// global.
void swap_user(int i, int j, void *u) {
    auto &v = *static_cast<std::vector<int> *>(u);
    std::swap(v[static_cast<size_t>(i)], v[static_cast<size_t>(j)]);
}
int greater_user(int i, int j, void *u) {
    auto &v = *static_cast<std::vector<int> *>(u);
    return v[static_cast<size_t>(i)] > v[static_cast<size_t>(j)];
}

TEST(NuxEnvHeapSort, CallbackForms) {
    items = {4, 9, 1, 3, 3, 8};
    nux_heap_sort(swap_items, greater_items, static_cast<int>(items.size()));
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
    std::vector<int> data = {2, -1, 6, 0};
    nux_heap_sort_dat(swap_user, greater_user, 4, &data);
    EXPECT_EQ(data, (std::vector<int>{-1, 0, 2, 6}));
}

} // namespace
