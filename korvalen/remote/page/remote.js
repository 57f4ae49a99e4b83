// The web remote's page: shows the state the program sends and posts the shown window's
// commands. Everything comes from the program itself; nothing is fetched from elsewhere.
"use strict";

const $ = (id) => document.getElementById(id);
const sections = ["pairing", "list", "player", "box", "pairing-shown"];
let events = null;
let shownStart = 0;

function show(id) {
  for (const s of sections) $(s).hidden = s !== id;
}

function clock(seconds) {
  if (seconds === null || !isFinite(seconds)) return "--:--";
  const s = Math.max(0, Math.floor(seconds));
  const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
  const two = (n) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(r)}` : `${m}:${two(r)}`;
}

// The entries come with a state only when they changed, whatever window shows then; the page
// keeps the last ones.
function keepEntries(state) {
  const list = $("entries");
  list.replaceChildren();
  state.entries.forEach((e, i) => {
    const index = state.entriesStart + i;
    const li = document.createElement("li");
    li.textContent = e.text;
    li.className = e.kind;
    li.dataset.index = index;
    li.addEventListener("click", () => post("entry=" + index));
    list.appendChild(li);
  });
  shownStart = state.entriesStart;
}

function markCursor(state) {
  const list = $("entries");
  list.querySelectorAll("li.cursor").forEach((li) => li.classList.remove("cursor"));
  const row = list.children[state.cursor - shownStart];
  if (row) {
    row.classList.add("cursor");
    row.scrollIntoView({block: "nearest"});
  }
}

function render(state) {
  $("offline").hidden = true;
  document.body.dataset.window = state.window;
  document.body.dataset.generation = state.generation;
  if (state.entries) keepEntries(state);
  if (state.window === "list") {
    $("folder").textContent = "/" + state.folder;
    markCursor(state);
    show("list");
  } else if (state.window === "player") {
    const c = state.clip;
    $("title").textContent = c.title;
    $("position").textContent = clock(c.position);
    $("duration").textContent = clock(c.duration);
    const part = c.duration > 0 && c.position !== null ? c.position / c.duration : 0;
    $("bar-fill").style.width = Math.min(100, Math.max(0, part * 100)) + "%";
    // PLAY pauses a playing clip and resumes a paused one: the button says which.
    $("play").classList.toggle("paused", c.paused);
    $("play-label").textContent = c.paused ? "再生" : "一時停止";
    show("player");
  } else if (state.window === "box") {
    $("prompt").textContent = state.prompt;
    show("box");
  } else {
    show("pairing-shown");
  }
}

function unpaired() {
  if (events) events.close();
  events = null;
  show("pairing");
}

async function start() {
  let response;
  try {
    response = await fetch("/state", {cache: "no-store"});
  } catch (e) {
    $("offline").hidden = false;
    setTimeout(start, 1000);
    return;
  }
  if (response.status === 401) return unpaired();
  if (!response.ok) return setTimeout(start, 1000);
  render(await response.json());
  follow();
}

function follow() {
  if (events) events.close();
  events = new EventSource("/events");
  events.addEventListener("state", (e) => render(JSON.parse(e.data)));
  events.onerror = () => {
    events.close();
    events = null;
    $("offline").hidden = false;
    setTimeout(start, 1000);
  };
}

async function post(body) {
  const response = await fetch("/command", {
    method: "POST",
    headers: {"Content-Type": "application/x-www-form-urlencoded"},
    body,
  });
  if (response.status === 401) unpaired();
}

document.querySelectorAll("button[data-word]").forEach((b) =>
  b.addEventListener("click", () => post("word=" + b.dataset.word)));

$("pair-form").addEventListener("submit", async (e) => {
  e.preventDefault();
  const response = await fetch("/pair", {
    method: "POST",
    headers: {"Content-Type": "application/x-www-form-urlencoded"},
    body: "code=" + encodeURIComponent($("pair-code").value),
  });
  if (response.ok) {
    $("pair-note").textContent = "";
    $("pair-code").value = "";
    start();
  } else {
    $("pair-note").textContent = "コードが違います / Wrong code";
  }
});

start();
