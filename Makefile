# Entry points: make run, make test, make bench, make demo, make load, make load-pg, make package, make fuzz,
# make format.
JOBS      ?= $(shell nproc)
TEST_DIR  ?= build/test
REL_DIR   ?= build/release
FUZZ_DIR  ?= build/fuzz
FUZZ_SECONDS ?= 300

.PHONY: deps test build-test build-fuzz fuzz run build-release bench demo load load-pg package format clean

deps:
	@scripts/install-deps

$(TEST_DIR)/CMakeCache.txt:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DQUARVO_SANITIZE=ON -DQUARVO_WERROR=ON

build-test: deps $(TEST_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test build-fuzz
	scripts/run-tests $(TEST_DIR)
	ctest --test-dir $(FUZZ_DIR) -L fuzz -j $(JOBS) --output-on-failure

# The fuzz programs: clang++ with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
$(FUZZ_DIR)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= \
		-DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" -DQUARVO_FUZZ=ON -DQUARVO_TESTS=OFF -DQUARVO_WERROR=OFF

build-fuzz: deps $(FUZZ_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers

fuzz: build-fuzz build-test
	FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --test-dir $(FUZZ_DIR) -L fuzz -j $(JOBS) --output-on-failure \
		--timeout $$(( $(FUZZ_SECONDS) + 300 ))
	QUARVO_LONG_RUNS=1 scripts/run-tests $(TEST_DIR) -R '^invariant_' --timeout 3600

$(REL_DIR)/CMakeCache.txt:
	cmake -S . -B $(REL_DIR) -DCMAKE_BUILD_TYPE=Release -DQUARVO_TESTS=OFF -DQUARVO_BENCH=ON

build-release: deps $(REL_DIR)/CMakeCache.txt
	cmake --build $(REL_DIR) -j $(JOBS)

run: build-release
	scripts/run-host $(REL_DIR)

bench: build-release
	scripts/run-bench $(REL_DIR)

demo: build-release
	scripts/run-demo $(REL_DIR)

load: build-release
	scripts/run-load $(REL_DIR)

# The same against the throwaway PostgreSQL; LOAD_HOSTS=2 runs two hosts on the one database.
load-pg: build-release
	LOAD_DB=postgres scripts/with-postgres scripts/run-load $(REL_DIR)

# The Debian package of the release build, in $(REL_DIR) (docs/operations.md).
package: build-release
	cd $(REL_DIR) && cpack -G DEB

format:
	find src sim web tools tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
