#!/usr/bin/env bash
# The reference server as administrators deploy it: the site of server/nginx/ or server/apache/
# and the pool of server/php-fpm/, changed only in where they listen and where the files are, run by
# real nginx or Apache and PHP-FPM on 127.0.0.1. One table of uploads (images, non-images, hostile
# files, sizes) and one of requests; afterwards nothing may have been written outside the upload
# folder. Runs as root (workers as www-data, as on a server) or as any user.
#   server_journey.sh SOURCE_DIR nginx|apache
set -euo pipefail
root=$1
web_server=$2
work=$(mktemp -d /tmp/glimra-nginx.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
logs() { tail -n 20 "$work"/*.log >&2 2>/dev/null || true; }
trim() { # the argument without spaces around it
    local text=${1#"${1%%[! ]*}"}
    printf '%s' "${text%"${text##*[! ]}"}"
}

fpm=$(compgen -G '/usr/sbin/php-fpm*' | head -1) || true
[ -x "$fpm" ] || { echo "FAIL: no php-fpm" >&2; exit 1; }
as_root=false
[ "$(id -u)" -eq 0 ] && as_root=true

# The site's files, as an administrator copies them.
www="$work/www"
mkdir -p "$www/glimra/upload" "$work/temp" "$work/fixtures"
cp "$root"/server/glimra/*.php "$root/server/glimra/version.txt" "$www/glimra/"
$as_root && chown www-data:www-data "$www/glimra/upload"
php "$root/tests/server/make_fixtures.php" "$work/fixtures"

# substitute FILE FROM TO: one line of a shipped configuration changed; the line must exist.
substitute() {
    grep -qxF -- "$2" "$1" || { echo "FAIL: $(basename "$1") has no line '$2'" >&2; exit 1; }
    local line=$2 with=$3
    awk -v line="$line" -v with="$with" '$0 == line { print with; next } { print }' "$1" >"$1.new"
    mv "$1.new" "$1"
}

# PHP-FPM with the shipped pool.
cp "$root/server/php-fpm/glimra.conf" "$work/pool.conf"
substitute "$work/pool.conf" "listen = /run/php/glimra-fpm.sock" "listen = $work/fpm.sock"
if ! $as_root; then # only root can change users
    for line in "user = www-data" "group = www-data" "listen.owner = www-data" "listen.group = www-data"; do
        substitute "$work/pool.conf" "$line" ""
    done
fi
cat >"$work/fpm.conf" <<CONF
[global]
pid = $work/fpm.pid
error_log = $work/fpm.log
daemonize = no
include = $work/pool.conf
CONF
"$fpm" -F -y "$work/fpm.conf" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/fpm.sock" ] && break; sleep 0.1; done
[ -S "$work/fpm.sock" ] || { echo "FAIL: PHP-FPM did not start" >&2; logs; exit 1; }

# nginx_on PORT: nginx with the shipped site, in the foreground.
nginx_on() {
    local user=
    $as_root && user="user www-data;"
    cp /etc/nginx/fastcgi_params "$work/"
    cat >"$work/web.conf" <<CONF
$user
worker_processes 1;
pid $work/web.pid;
error_log $work/web-error.log;
daemon off;
events { worker_connections 64; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log $work/access.log;
    client_body_temp_path $work/temp/body;
    fastcgi_temp_path $work/temp/fastcgi;
    proxy_temp_path $work/temp/proxy;
    uwsgi_temp_path $work/temp/uwsgi;
    scgi_temp_path $work/temp/scgi;
    include $work/site.conf;
}
CONF
    cp "$root/server/nginx/glimra.conf" "$work/site.conf"
    substitute "$work/site.conf" "    listen 80;" "    listen 127.0.0.1:$1;"
    substitute "$work/site.conf" "    listen [::]:80;" ""
    substitute "$work/site.conf" "    root /var/www/glimra;" "    root $www;"
    substitute "$work/site.conf" "    server unix:/run/php/glimra-fpm.sock;" "    server unix:$work/fpm.sock;"
    exec nginx -p "$work/" -c "$work/web.conf" -e "$work/web-error.log"
}

# apache_on PORT: Apache with the shipped site, in the foreground.
apache_on() {
    local user= module
    $as_root && user=$'User www-data\nGroup www-data'
    {
        echo "ServerName 127.0.0.1"
        echo "$user"
        for module in mpm_event authz_core mime dir headers proxy proxy_fcgi; do
            echo "LoadModule ${module}_module /usr/lib/apache2/modules/mod_$module.so"
        done
        cat <<CONF
DefaultRuntimeDir $work
PidFile $work/web.pid
Mutex file:$work default
ErrorLog $work/web-error.log
LogFormat "%h %t \"%r\" %>s %b" plain
CustomLog $work/access.log plain
TypesConfig /etc/mime.types
Listen 127.0.0.1:$1
Include $work/site.conf
CONF
    } >"$work/web.conf"
    cp "$root/server/apache/glimra.conf" "$work/site.conf"
    substitute "$work/site.conf" "<VirtualHost *:80>" "<VirtualHost 127.0.0.1:$1>"
    substitute "$work/site.conf" "    DocumentRoot /var/www/glimra" "    DocumentRoot $www"
    substitute "$work/site.conf" "    <Directory /var/www/glimra/glimra>" "    <Directory $www/glimra>"
    substitute "$work/site.conf" "    <Directory /var/www/glimra/glimra/upload>" \
        "    <Directory $www/glimra/upload>"
    substitute "$work/site.conf" \
        '            SetHandler "proxy:unix:/run/php/glimra-fpm.sock|fcgi://localhost"' \
        "            SetHandler \"proxy:unix:$work/fpm.sock|fcgi://localhost\""
    exec apache2 -f "$work/web.conf" -DFOREGROUND
}

# The web server on the first free port: it writes its pid file once it holds its port.
port=
for _ in $(seq 20); do
    candidate=$((20000 + RANDOM % 40000))
    rm -f "$work/web.pid"
    "${web_server}_on" "$candidate" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        [ "$(cat "$work/web.pid" 2>/dev/null)" = "$pid" ] && { port=$candidate; break; }
        sleep 0.1
    done
    [ -n "$port" ] && { pids+=("$pid"); break; }
    kill "$pid" 2>/dev/null || true
done
[ -n "$port" ] || { echo "FAIL: $web_server did not start" >&2; logs; exit 1; }
base="http://127.0.0.1:$port"

# Every answer's headers and body land in these files.
head="$work/head" body="$work/body"
status() { grep '^HTTP/' "$head" | tail -1 | cut -d' ' -f2; } # after any "100 Continue"
header() { grep -i "^$1:" "$head" | cut -d: -f2- | tr -d ' \r'; }
get() { curl -s -D "$head" -o "$body" "$base$1"; }

# Served images are the uploaded bytes exactly, of their type, with nosniff once.
check_image() { # NAME URL FIXTURE TYPE
    get "$2"
    [ "$(status)" = 200 ] || { fail "$1: $2 answers $(status)"; return; }
    cmp -s "$body" "$3" || fail "$1: $2 does not serve the uploaded bytes"
    [ "$(header Content-Type)" = "$4" ] || fail "$1: $2 is served as $(header Content-Type)"
    [ "$(header X-Content-Type-Options)" = nosniff ] || fail "$1: $2 lacks one nosniff header"
    ! grep -q 'RAN-PHP' "$body" || fail "$1: $2 ran PHP"
}

count_stored() { find "$www/glimra/upload" -type f | wc -l; }

# name | fixture | file name the client gives | the client's type | expected: pp0 (PNG short
# link), pp1 (JPEG short link), refused, or an HTTP status
uploads="
PNG image              | image.png               | shot.png                          | image/png  | pp0
JPEG image             | image.jpg               | shot.jpg                          | image/jpeg | pp1
JPEG named .png        | image.jpg               | shot.png                          | image/png  | pp1
PNG named .php         | image.png               | shot.php                          | image/png  | pp0
text file              | text.txt                | notes.txt                         | text/plain | refused
empty file             | empty                   | shot.png                          | image/png  | refused
PHP named .png         | script.php              | shell.png                         | image/png  | refused
PHP named .php.png     | script.php              | shell.php.png                     | image/png  | refused
PHP named .php         | script.php              | shell.php                         | application/x-php | refused
PNG with PHP after it  | polyglot.png            | shell.php                         | image/png  | pp0
JPEG with PHP inside   | polyglot.jpg            | shell.php.jpg                     | image/jpeg | pp1
name up and out        | polyglot.png            | ../../../../../tmp/glimra-evil.php | image/png  | pp0
name into the site     | polyglot.png            | ../../glimra/evil.php             | image/png  | pp0
absolute name          | polyglot.png            | /tmp/glimra-evil.png              | image/png  | pp0
30 MB image            | large-30m.png           | large.png                         | image/png  | pp0
35 MB: over PHP's file limit | over-file-limit-35m.png | large.png                   | image/png  | refused
41 MB: over the body limit   | over-body-limit-41m.png | large.png                   | image/png  | 413
"
while IFS='|' read -r name fixture filename type expected; do
    name=$(trim "$name")
    [ -n "$name" ] || continue
    fixture=$(trim "$fixture") filename=$(trim "$filename") type=$(trim "$type")
    expected=$(trim "$expected")
    # Apache refuses to read a body over its limit but passes on PHP's answer, which refuses it too.
    [ "$web_server" = apache ] && [ "$expected" = 413 ] && expected=refused
    before=$(count_stored)
    curl -s -D "$head" -o "$body" -F action=put.php \
        -F "file=@$work/fixtures/$fixture;filename=\"$filename\";type=$type" "$base/glimra/put.php" || true
    after=$(count_stored)
    case $expected in
    pp0 | pp1)
        link=$(cat "$body")
        if [[ ! $link =~ ^http://127\.0\.0\.1:$port/glimra/(pp([01])([0-9]{2})([0-9]{2})([0-9]{2})([a-z]{6}))$ ]]; then
            fail "$name: answered '$(head -c 200 "$body")'"
            continue
        fi
        [ "pp${BASH_REMATCH[2]}" = "$expected" ] || fail "$name: link of the wrong kind, $link"
        [ $((after - before)) -eq 1 ] || fail "$name: $((after - before)) files stored"
        extension=png
        image_type=image/png
        [ "$expected" = pp1 ] && extension=jpg image_type=image/jpeg
        direct="/glimra/upload/20${BASH_REMATCH[5]}_${BASH_REMATCH[4]}_${BASH_REMATCH[3]}/${BASH_REMATCH[6]}.$extension"
        [ -f "$www$direct" ] || fail "$name: not stored as $direct"
        check_image "$name" "/glimra/${BASH_REMATCH[1]}" "$work/fixtures/$fixture" "$image_type"
        check_image "$name (direct link)" "$direct" "$work/fixtures/$fixture" "$image_type"
        ;;
    refused)
        [ "$(status)" = 200 ] && [ "$(cat "$body")" = "error: no file transfered" ] ||
            fail "$name: answered $(status) '$(head -c 200 "$body")'"
        [ "$after" -eq "$before" ] || fail "$name: something was stored"
        ;;
    *)
        [ "$(status)" = "$expected" ] || fail "$name: answered $(status), not $expected"
        [ "$after" -eq "$before" ] || fail "$name: something was stored"
        ;;
    esac
    echo "upload: $name: ok"
done <<<"$uploads"

# Files that must never run, as if someone had put them into the upload folder.
stored=$(find "$www/glimra/upload" -name '*.png' | head -1)
stored=${stored#"$www"}
cp "$work/fixtures/script.php" "$www/glimra/upload/planted.php"
mkdir "$www/glimra/upload/planted"
cp "$work/fixtures/script.php" "$www/glimra/upload/planted/zzzzzz.png"

# name | path | expected status | text the body must hold, or "-" for anything
# name | path | expected status (4xx: any refusal) | text the body must hold, or "-" for anything
requests="
upload page without a file  | /glimra/put.php                      | 200 | error: no file transfered
version file                | /glimra/version.txt                  | 200 | $(cat "$root/server/glimra/version.txt")
PHP source                  | /glimra/common.php                   | 4xx | -
short link of nothing       | /glimra/pp0151226abcdef              | 404 | not found
short link leaving /glimra  | /glimra/pp0..%2F..%2Fcommon.php      | 4xx | -
upload folder listing       | /glimra/upload/                      | 4xx | -
PHP below a stored image    | $stored/x.php                        | 4xx | -
planted PHP file            | /glimra/upload/planted.php           | 4xx | -
planted PHP named .png      | /glimra/upload/planted/zzzzzz.png    | 200 | <?php echo
"
while IFS='|' read -r name path expected text; do
    name=$(trim "$name")
    [ -n "$name" ] || continue
    path=$(trim "$path") expected=$(trim "$expected") text=$(trim "$text")
    get "$path"
    # shellcheck disable=SC2053 # 4xx is a pattern
    [[ $(status) == ${expected//x/?} ]] || fail "$name: $path answered $(status), not $expected"
    [[ $expected != 4xx ]] || ! grep -q '<?php' "$body" || fail "$name: $path shows PHP source"
    [ "$text" = - ] || grep -qF -- "$text" "$body" || fail "$name: $path answered '$(head -c 200 "$body")'"
    ! grep -q 'RAN-PHP' "$body" || fail "$name: $path ran PHP"
    [ "$(header X-Content-Type-Options)" = nosniff ] || fail "$name: $path lacks one nosniff header"
    echo "request: $name: ok"
done <<<"$requests"
[ "$(header Content-Type)" = image/png ] || fail "the planted .png is served as $(header Content-Type)"

# Nothing but images under random names in dated folders, and nothing outside the upload folder.
outside=$(find "$www" -type f ! -path "$www/glimra/upload/*" | sort)
expected_files=$(for f in "$root"/server/glimra/*.php "$root/server/glimra/version.txt"; do
    echo "$www/glimra/$(basename "$f")"; done | sort)
[ "$outside" = "$expected_files" ] || fail "files outside the upload folder: $outside"
strays=$(find "$www/glimra/upload" -type f ! -path '*/planted*' |
    grep -Ev '/upload/20[0-9]{2}_[0-9]{2}_[0-9]{2}/[a-z]{6}\.(png|jpg)$' || true)
[ -z "$strays" ] || fail "stored under other names: $strays"
for f in /tmp/glimra-evil.php /tmp/glimra-evil.png "$www/glimra/evil.php"; do
    [ ! -e "$f" ] || fail "$f was written"
done

[ "$failures" -eq 0 ] || { logs; exit 1; }
echo "$web_server + PHP-FPM: every upload and request case held"
