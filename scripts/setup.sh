#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent; quick when all is present: every name below is a
# real package (never a virtual one, which dpkg never reports installed), so a machine that has them all goes on
# without asking the package registry.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev mold
  libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev libcurl4-openssl-dev libcpp-httplib-dev libboost-dev libssl-dev
  libsqlite3-dev libpq-dev postgresql libsodium-dev
  libxlsxwriter-dev libzip-dev libzint-dev libfreexl-dev zlib1g-dev libfontconfig-dev libfreetype-dev
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
  xvfb xauth fonts-noto-cjk unzip poppler-utils locales libzbar-dev zbar-tools
  libjpeg-dev python3-aiosmtpd libexpat1-dev
  qt6-translations-l10n cups printer-driver-cups-pdf
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A locale that writes decimal commas, so the tests can show that number texts do not follow the locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
