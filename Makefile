# Velmor: one Makefile ties the three parts together.
#   make build   web client -> native host (embeds the web build) -> local back end
#   make test    build once (and the checked build of the host core), then every
#                suite in parallel (scripts/test-all.sh)
#   make run     build (the host as a release build), start the local back end with
#                the demo account, start the client
# ./dev.sh run | ./dev.sh test also install what a fresh machine lacks first.

HOST_BUILD ?= host/build
# What users run (`make run`, `./dev.sh run`) and what the benchmarks measure:
# the host optimised, without the test switches, tests or benchmarks.
RELEASE_BUILD ?= host/build-release
# The core, its tests and the fuzz targets under ASan and UBSan (clang); the
# preset "sanitize" of host/CMakePresets.json.
SANITIZE_BUILD = host/build-sanitize
BUILD_TYPE ?= Debug
# The host's test switches (VELMOR_TEST_FAIL, VELMOR_TEST_BUNDLE_TYPE, ...):
# off in every build but the test build.
HOST_TEST_SWITCHES ?= OFF

.PHONY: all build build-web build-host build-host-release host-release build-backend build-sanitize test run clean

all: build

build: build-web build-host build-backend

build-web:
	cd web && npm run build

# Development and test builds check signed integration files against the
# public half of a pair made here once (.run/keys, never committed).
build-host: build-web
	cmake -S host -B $(HOST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELMOR_TEST_SWITCHES=$(HOST_TEST_SWITCHES) -DVELMOR_WEB_DIST=$(CURDIR)/web/dist \
	  -DVELMOR_INTEGRATIONS_PUBKEY=$$(node scripts/integrations-key.mjs)
	cmake --build $(HOST_BUILD)

build-host-release: build-web
	$(MAKE) --no-print-directory host-release

# The release host over whatever web build dist/ holds (the bench step of
# `make test` measures it over the test build).
host-release:
	cmake -S host -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_TEST_SWITCHES=OFF -DVELMOR_WEB_DIST=$(CURDIR)/web/dist \
	  -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_BENCHMARKS=OFF -DVELMOR_INTEGRATIONS_PUBKEY=$$(node scripts/integrations-key.mjs) \
	  -DVELMOR_UPDATE_PUBKEY=$$(node scripts/integrations-key.mjs update)
	cmake --build $(RELEASE_BUILD)

build-backend:
	cd backend && npm run build

# Needs neither the web client nor Qt: builds beside the others.
build-sanitize:
	cd host && cmake --preset sanitize >/dev/null
	cmake --build $(SANITIZE_BUILD)

# Test builds of the web client also carry the test pages under /__test__/,
# and the host its test switches.
test: export VELMOR_TEST_PAGES=1
test: HOST_TEST_SWITCHES = ON
test: build build-sanitize build-host-release
	scripts/test-all.sh

run: build-web build-host-release build-backend
	VELMOR_DESKTOP_BIN=$(CURDIR)/$(RELEASE_BUILD)/velmor scripts/run.sh

clean:
	rm -rf $(HOST_BUILD) $(RELEASE_BUILD) $(SANITIZE_BUILD) web/dist backend/dist
