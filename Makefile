# Top-level entry points. `make test` and `make demo` work on a fresh Debian 12.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
DEMO_IMAGE ?= $(BUILD)/demo-card.img
CMAKE_FLAGS ?=

FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 15
CAMPAIGN_SECONDS ?= 1800

.PHONY: all deps configure build package package-check test test-asan test-tsan demo clean fuzz-smoke fuzz-campaign soak format-check layer-check

all: build

deps:
	bash scripts/install-deps.sh

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The Debian package (zurizo_VERSION_ARCH.deb in the build folder).
package: deps build
	cd $(BUILD) && cpack -G DEB

# The package installed with apt-get into a clean Debian 12 root, and run there.
package-check: package
	bash scripts/package-install-test.sh $(BUILD)

test: deps build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# AddressSanitizer and UndefinedBehaviorSanitizer over the whole test suite.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DZURIZO_SANITIZE=address,undefined -DZURIZO_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# ThreadSanitizer over the engine and player tests (their threads share rings,
# queues and state words), the threaded presentation tests and the thread
# base (label tsan).
TSAN_BUILD ?= build-tsan
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DZURIZO_SANITIZE=thread -DZURIZO_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_engine test_player test_present test_platform
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN_BUILD) --output-on-failure \
	  -j $(JOBS) -L 'engine|player|tsan'

demo: deps build
	bash scripts/demo.sh $(BUILD)/src/cli/zurizo-cli $(DEMO_IMAGE) $(BUILD)/src/app/zurizo

# libFuzzer targets (clang) on their seed corpus for a short time each.
fuzz-smoke: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZURIZO_BUILD_FUZZ=ON -DZURIZO_BUILD_TESTS=OFF -DZURIZO_BUILD_BENCH=OFF \
	  -DZURIZO_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target zr_fuzzers
	bash fuzz/smoke.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Every source, test, benchmark and fuzz file as the repository's
# .clang-format has it (nothing is changed; a difference fails).
FORMAT_FILES = $(shell find src tests bench fuzz -name '*.cpp' -o -name '*.h')
format-check:
	clang-format --dry-run -Werror $(FORMAT_FILES)

# No #include runs up the layers of src/ (platform <- ... <- cli, app).
layer-check:
	python3 scripts/check-layers.py src

# The long campaign (not in CI): each target CAMPAIGN_SECONDS in turn, one
# process at a time; the minimised corpora are kept in fuzz/corpus/.
fuzz-campaign: fuzz-smoke
	bash fuzz/campaign.sh $(FUZZ_BUILD) $(CAMPAIGN_SECONDS)

# Thirty minutes of playback with speed changes, seeks and switches,
# recording memory and threads (not in CI).
soak: build
	bash scripts/soak.sh $(BUILD)/src/cli/zurizo-cli

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
