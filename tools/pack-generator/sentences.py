"""Unrelated sentences from a small grammar: one generator, each language giving its words."""

import random
from dataclasses import dataclass


@dataclass(frozen=True)
class Grammar:
    subjects: list
    verbs: list
    objects: list
    tails: list
    questions: list
    fillers: list
    conjunction: str  # joins a second object, "and" / "und"
    reserved: set  # words near the phrase that no unrelated sentence may hold

    def sentence(self, rng: random.Random) -> str:
        kind = rng.random()
        if kind < 0.55:
            s = f"{rng.choice(self.subjects)} {rng.choice(self.verbs)} {rng.choice(self.objects)} {rng.choice(self.tails)}"
        elif kind < 0.8:
            s = rng.choice(self.questions)
        else:
            s = rng.choice(self.fillers)
        if rng.random() < 0.3:
            s += f" {self.conjunction} " + rng.choice(self.objects)
        return " ".join(s.split())

    def sentences(self, n, seed, phrase_words=()):
        rng = random.Random(seed)
        banned = self.reserved | {w.lower() for w in phrase_words}
        out = []
        while len(out) < n:
            s = self.sentence(rng)
            if not banned & set(s.lower().split()):
                out.append(s)
        return out
