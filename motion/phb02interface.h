/*
 * Gives the pendant adaptor one virtual slot per key event, whose addresses its constructor stores
 * in three tables indexed by key code. On each poll the adaptor compares the codes just read with
 * those of the poll before and calls the matching slots on its polling thread. A code down in
 * polls 2 to 4 gets Pressed in 2, Held in 3 and 4, and Released in 5. An override that runs long
 * delays the next read, and with it the release of a key.
 */
#pragma once

// The pendant's key handler: for every key code 1 .. 31 the moment it goes
// down, the moment it comes up, and every poll while it stays down. Each
// operation does nothing by default, so a handler overrides only its keys.
// The declaration order is the driver's historical slot order; the adaptor
// dispatches by name, never by position.
class PHB02Interface
{
public:
    // The adaptor keeps a plain pointer and does not delete the handler; this lets an owner that
    // holds it by this type destroy the derived object properly.
    virtual ~PHB02Interface() = default;

    // The adaptor's macro builds these names from the number, and its table type takes only void
    // functions without arguments, so a changed name or signature here no longer compiles there.
    virtual void key1Pressed() { }
    virtual void key1Released() { }
    virtual void key1Held() { }
    virtual void key2Pressed() { }
    virtual void key2Released() { }
    virtual void key2Held() { }
    virtual void key3Pressed() { }
    virtual void key3Released() { }
    virtual void key3Held() { }
    virtual void key4Pressed() { }
    virtual void key4Released() { }
    virtual void key4Held() { }
    virtual void key5Pressed() { }
    virtual void key5Released() { }
    virtual void key5Held() { }
    virtual void key6Pressed() { }
    virtual void key6Released() { }
    virtual void key6Held() { }
    virtual void key7Pressed() { }
    virtual void key7Released() { }
    virtual void key7Held() { }
    virtual void key8Pressed() { }
    virtual void key8Released() { }
    virtual void key8Held() { }
    virtual void key9Pressed() { }
    virtual void key9Released() { }
    virtual void key9Held() { }
    virtual void key10Pressed() { }
    virtual void key10Released() { }
    virtual void key10Held() { }
    virtual void key11Pressed() { }
    virtual void key11Released() { }
    virtual void key11Held() { }
    virtual void key12Pressed() { }
    virtual void key12Released() { }
    virtual void key12Held() { }
    virtual void key13Pressed() { }
    virtual void key13Released() { }
    virtual void key13Held() { }
    virtual void key14Pressed() { }
    virtual void key14Released() { }
    virtual void key14Held() { }
    // The numbers run 20, 16, 22, 18, 15, 21, 17, 19 from here and return to numeric order at 23.
    virtual void key20Pressed() { }
    virtual void key20Released() { }
    virtual void key20Held() { }
    virtual void key16Pressed() { }
    virtual void key16Released() { }
    virtual void key16Held() { }
    virtual void key22Pressed() { }
    virtual void key22Released() { }
    virtual void key22Held() { }
    virtual void key18Pressed() { }
    virtual void key18Released() { }
    virtual void key18Held() { }
    virtual void key15Pressed() { }
    virtual void key15Released() { }
    virtual void key15Held() { }
    virtual void key21Pressed() { }
    virtual void key21Released() { }
    virtual void key21Held() { }
    virtual void key17Pressed() { }
    virtual void key17Released() { }
    virtual void key17Held() { }
    virtual void key19Pressed() { }
    virtual void key19Released() { }
    virtual void key19Held() { }
    virtual void key23Pressed() { }
    virtual void key23Released() { }
    virtual void key23Held() { }
    virtual void key24Pressed() { }
    virtual void key24Released() { }
    virtual void key24Held() { }
    virtual void key25Pressed() { }
    virtual void key25Released() { }
    virtual void key25Held() { }
    virtual void key26Pressed() { }
    virtual void key26Released() { }
    virtual void key26Held() { }
    virtual void key27Pressed() { }
    virtual void key27Released() { }
    virtual void key27Held() { }
    virtual void key28Pressed() { }
    virtual void key28Released() { }
    virtual void key28Held() { }
    virtual void key29Pressed() { }
    virtual void key29Released() { }
    virtual void key29Held() { }
    virtual void key30Pressed() { }
    virtual void key30Released() { }
    virtual void key30Held() { }
    // The last code: the adaptor drops codes above 31 both when reading and when dispatching, and
    // its tables have 32 places with place 0 left null. A further key needs all of these extended,
    // not just three more slots here.
    virtual void key31Pressed() { }
    virtual void key31Released() { }
    virtual void key31Held() { }
};
