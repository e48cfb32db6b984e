/* Tavrin showbill: the header's preset window, the dice and SAVE are slots
   (hero.slots.presetWindow, .dice, .save) that this view fills. For now it
   shows the current show's number in the preset window; the arrows, the name,
   the star, the modified dot, the dice, the showbill list and the SAVE popover
   arrive with the showbill itself:
     preset           the preset handler (direction, recent list, show change)
     params.modified  the modified-dot check
     params.popovers  the ticket popover while open
   The bank table is the art table 'banks' in TVRArt. */
(function () {
  'use strict';
  var P = window.TVRPage;
  var num = null;

  function show(hero) { P.setText(num, String(hero.preset + 1).padStart(2, '0')); }

  P.view({
    name: 'showbill',
    order: P.ORDER.showbill,
    build: function (hero) {
      num = P.el('span', { class: 'pnum' });
      var name = P.el('span', { class: 'ptitle' });
      hero.slots.presetWindow.appendChild(P.el('div', { class: 'pwin' }, [P.el('div', { class: 'pname' }, [num, name])]));
      show(hero);
      return { number: num, name: name };
    },
    preset: function (index) { P.setText(num, String(index + 1).padStart(2, '0')); }
  });
})();
